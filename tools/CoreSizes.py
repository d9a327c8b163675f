#!/usr/bin/env python3
"""Core files over 400 lines and functions over 60 body lines: prints them and fails (exit 1);
with --report it prints them and exits 0.

A file's size is its physical lines (wc -l). A function's size is its body: the lines strictly
between the brace that opens a function definition (free function, member, constructor with its
initialiser list, template) and the brace that closes it. Lambdas and local classes count within
their function; braces that initialise data at namespace or class scope open no function. The
braces are matched with comments, string, character and raw-string literals and preprocessor
lines skipped.

    tools/CoreSizes.py [--report] [ROOT]
"""
import argparse
import pathlib
import re
import sys

CORE = ("sound", "messages", "wave", "transform", "cli", "app")
MAX_FILE_LINES = 400
MAX_BODY_LINES = 60
QUALIFIERS = {"const", "noexcept", "override", "final", "mutable", "volatile", "try"}


def Blanked(Text):
    """Text of the same length and lines, with comments, literals and preprocessor lines made
    spaces, so that no brace in them counts."""
    Out = list(Text)
    n, i = len(Text), 0
    AtLineStart = True

    def Blank(a, b):
        for k in range(a, b):
            if Out[k] != "\n":
                Out[k] = " "

    while i < n:
        c = Text[i]
        if c == "\n":
            AtLineStart = True
            i += 1
            continue
        if AtLineStart and c == "#":
            # A directive, with its continuation lines.
            j = i
            while j < n and (Text[j] != "\n" or Text[j - 1] == "\\"):
                j += 1
            Blank(i, j)
            i = j
            continue
        if not c.isspace():
            AtLineStart = False
        if Text.startswith("//", i):
            j = Text.find("\n", i)
            j = n if j < 0 else j
            Blank(i, j)
            i = j
        elif Text.startswith("/*", i):
            j = Text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            Blank(i, j)
            i = j
        elif c == '"':
            Raw = re.search(r'(?:^|[^\w])(?:u8|u|U|L)?R$', Text[max(0, i - 3):i])
            if Raw:
                m = re.match(r'"([^()\\\s]{0,16})\(', Text[i:])
                if m:
                    End = Text.find(")" + m.group(1) + '"', i)
                    j = n if End < 0 else End + len(m.group(1)) + 2
                    Blank(i, j)
                    i = j
                    continue
            j = i + 1
            while j < n and Text[j] != '"' and Text[j] != "\n":
                j += 2 if Text[j] == "\\" else 1
            Blank(i, j + 1)
            i = j + 1
        elif c == "'":
            # A digit separator (1'000'000) is no character literal.
            m = re.search(r"[\w.]+$", Text[max(0, i - 64):i])
            if m and m.group(0)[0].isdigit():
                i += 1
                continue
            j = i + 1
            while j < n and Text[j] != "'" and Text[j] != "\n":
                j += 2 if Text[j] == "\\" else 1
            Blank(i, j + 1)
            i = j + 1
        else:
            i += 1
    return "".join(Out)


def WithoutTemplateHead(Head):
    """The head without a leading template <...> (of any nesting)."""
    Head = Head.strip()
    while Head.startswith("template"):
        i = Head.find("<")
        if i < 0:
            return Head
        Depth = 0
        for j in range(i, len(Head)):
            Depth += {"<": 1, ">": -1}.get(Head[j], 0)
            if Depth == 0:
                Head = Head[j + 1:].strip()
                break
        else:
            return Head
    return Head


def TopLevel(Head, Char):
    """Where Char first stands outside parentheses, brackets and braces in Head, or -1."""
    Depth = 0
    for i, c in enumerate(Head):
        if c == Char and Depth == 0:
            return i
        if c in "([{":
            Depth += 1
        elif c in ")]}":
            Depth -= 1
    return -1


def Kind(Head):
    """What a brace after Head opens, at namespace or class scope: ns, class, func, init (a
    brace inside the head itself: a member initialiser, a default argument) or data."""
    if Head.count("(") > Head.count(")"):
        return "init"
    Plain = re.sub(r"\boperator\s*(\(\)|[^\s(]+)", "operator", WithoutTemplateHead(Head))
    Plain = re.sub(r"\[\[.*?\]\]", "", Plain).strip()
    if re.match(r"(inline\s+)?namespace\b|extern\b", Plain) or not Plain:
        return "ns" if Plain else "data"
    if re.match(r"enum\b", Plain):
        return "data"
    if re.match(r"(class|struct|union)\b", Plain) and TopLevel(Plain, "(") < 0:
        return "class"
    Paren, Equals = TopLevel(Plain, "("), TopLevel(Plain, "=")
    if Paren < 0 or (0 <= Equals < Paren):
        return "data"
    # After the parameters: a constructor's initialiser list, where a brace initialises a member
    # or base unless it follows the list's last closing parenthesis or brace.
    Close = Plain.rfind(")")
    Rest = Plain[Close + 1:]
    if re.search(r"(?<!:):(?!:)", Rest) or re.search(r"\)\s*:(?!:)", Plain[Paren:]):
        Words = re.findall(r"[\w>]+\s*$", Plain)
        if Words and Words[0].strip() not in QUALIFIERS and not Plain.rstrip().endswith(")"):
            return "init"
    return "func"


def Name(Head):
    Plain = WithoutTemplateHead(Head)
    m = re.search(r"((?:[\w~]+::)*(?:operator\s*(?:\(\)|[^\s(]+)|~?\w+))\s*\(", Plain)
    return m.group(1) if m else Plain.split()[-1] if Plain.split() else "?"


def Functions(Text):
    """(name, first line, body lines) of each function definition in Text."""
    Clean = Blanked(Text)
    Stack = []  # (kind, line of the brace, head before it, name)
    Head, Line, Found = "", 1, []
    for c in Clean:
        if c == "\n":
            Line += 1
            Head += " "
            continue
        Inside = any(k in ("func", "inner", "data") for k, _, _, _ in Stack)
        if c == "{":
            if Inside:
                Stack.append(("inner", Line, Head, ""))
                Head = ""
                continue
            k = Kind(Head)
            Stack.append((k, Line, Head, Name(Head) if k == "func" else ""))
            Head = "" if k != "init" else Head + "{"
        elif c == "}":
            if not Stack:
                Head = ""
                continue
            k, Opened, Before, FunctionName = Stack.pop()
            if k == "func":
                Found.append((FunctionName, Opened, Line - Opened - 1))
            Head = Before + "{}" if k == "init" else ""
        elif c == ";" and not Inside:
            Head = ""
        elif not Inside or c in "{}":
            Head += c
    return Found


def main():
    Parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    Parser.add_argument("--report", action="store_true", help="print the offenders and exit 0")
    Parser.add_argument("root", nargs="?", default=pathlib.Path(__file__).resolve().parent.parent,
                        type=pathlib.Path)
    Args = Parser.parse_args()
    Files = [p for Folder in CORE for p in sorted((Args.root / Folder).rglob("*"))
             if p.suffix in (".h", ".cpp") and p.is_file()]
    LongFiles, LongFunctions = [], []
    for File in Files:
        Text = File.read_text(encoding="utf-8", errors="replace")
        Relative = File.relative_to(Args.root).as_posix()
        Lines = Text.count("\n")
        if Lines > MAX_FILE_LINES:
            LongFiles.append((Lines, Relative))
        for FunctionName, At, Body in Functions(Text):
            if Body > MAX_BODY_LINES:
                LongFunctions.append((Body, f"{FunctionName} ({Relative}:{At})"))
    print(f"Files over {MAX_FILE_LINES} lines ({len(LongFiles)}):")
    for Lines, Where in sorted(LongFiles, reverse=True):
        print(f"  {Lines:5}  {Where}")
    print(f"Functions over {MAX_BODY_LINES} body lines ({len(LongFunctions)}):")
    for Body, Where in sorted(LongFunctions, reverse=True):
        print(f"  {Body:5}  {Where}")
    return 0 if Args.report or not (LongFiles or LongFunctions) else 1


if __name__ == "__main__":
    sys.exit(main())
