#!/usr/bin/env python3
"""The include graph of the core folders, with a header and its .cpp as one node: fails (exit 1)
on any cycle, naming one circle of each tangle. With --report it prints them and exits 0.

A header and its .cpp are one node because a part is both: wave/Spool.cpp including
wave/ReadStream.h while wave/ReadStream.cpp includes wave/Spool.h is a circle of two parts even
though no header includes the other.

    tools/IncludeCycles.py [--report] [ROOT]
"""
import argparse
import pathlib
import re
import sys

CORE = ("sound", "messages", "wave", "transform", "cli", "app")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".cpp")


def Node(Relative):
    """wave/ReadStream.h and wave/ReadStream.cpp are the node wave/ReadStream."""
    return str(Relative.with_suffix(""))


def Graph(Root):
    Files = [p for Folder in CORE for p in sorted((Root / Folder).rglob("*"))
             if p.suffix in SOURCE_SUFFIXES and p.is_file()]
    Known = {p.relative_to(Root).as_posix() for p in Files}
    Edges = {}
    for File in Files:
        From = Node(File.relative_to(Root))
        Edges.setdefault(From, set())
        Text = File.read_text(encoding="utf-8", errors="replace")
        for Included in INCLUDE.findall(Text):
            if Included in Known:
                To = Node(pathlib.PurePosixPath(Included))
                if To != From:
                    Edges[From].add(To)
    return Edges


def Tangles(Edges):
    """The strongly connected components of more than one node (Tarjan's, without recursion)."""
    Index, Low, OnStack, Stack, Found = {}, {}, set(), [], []
    Counter = 0
    for Start in sorted(Edges):
        if Start in Index:
            continue
        Work = [(Start, iter(sorted(Edges[Start])))]
        Index[Start] = Low[Start] = Counter
        Counter += 1
        Stack.append(Start)
        OnStack.add(Start)
        while Work:
            V, Next = Work[-1]
            W = next(Next, None)
            if W is not None:
                if W not in Index:
                    Index[W] = Low[W] = Counter
                    Counter += 1
                    Stack.append(W)
                    OnStack.add(W)
                    Work.append((W, iter(sorted(Edges.get(W, ())))))
                elif W in OnStack:
                    Low[V] = min(Low[V], Index[W])
                continue
            Work.pop()
            if Work:
                Low[Work[-1][0]] = min(Low[Work[-1][0]], Low[V])
            if Low[V] == Index[V]:
                Component = []
                while True:
                    W = Stack.pop()
                    OnStack.discard(W)
                    Component.append(W)
                    if W == V:
                        break
                if len(Component) > 1:
                    Found.append(sorted(Component))
    return sorted(Found)


def Circle(Edges, Component):
    """One circle through the component's first node, by a breadth-first search back to it."""
    Members = set(Component)
    Start = Component[0]
    Came = {Start: None}
    Queue = [Start]
    for V in Queue:
        for W in sorted(Edges[V]):
            if W == Start:
                Path = [V]
                while Came[Path[-1]] is not None:
                    Path.append(Came[Path[-1]])
                return list(reversed(Path)) + [Start]
            if W in Members and W not in Came:
                Came[W] = V
                Queue.append(W)
    return Component


def main():
    Parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    Parser.add_argument("--report", action="store_true", help="print the cycles and exit 0")
    Parser.add_argument("root", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path)
    Args = Parser.parse_args()
    Edges = Graph(Args.root)
    Found = Tangles(Edges)
    for Component in Found:
        print("include cycle: " + " -> ".join(Circle(Edges, Component)) +
              (f" (a tangle of {len(Component)}: {', '.join(Component)})"
               if len(Component) > 2 else ""))
    if not Found:
        print(f"no include cycle among {len(Edges)} parts of {', '.join(CORE)}")
    return 0 if Args.report or not Found else 1


if __name__ == "__main__":
    sys.exit(main())
