#!/usr/bin/env python3
"""Fills the unfinished entries that lupdate leaves in the window's .ts files.

The Russian file takes each text as it stands (the window's texts are written in Russian);
the English one takes the English given on the command line as "Russian=English" pairs, and
an entry with no English given is reported and left unfinished.

    tools/fill-translations.py 'Отменить=Undo' 'Вернуть=Redo'
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent / "data" / "translations"
ENTRY = re.compile(
    r"(<source>)([^<]*)(</source>\s*<translation) type=\"unfinished\">([^<]*)(</translation>)")


def fill(path, english):
    missing = []

    def replace(match):
        source = match.group(2)
        if path.name.endswith("_ru.ts"):
            text = source
        elif source in english:
            text = english[source]
        else:
            missing.append(source)
            return match.group(0)
        return f"{match.group(1)}{source}{match.group(3)}>{text}{match.group(5)}"

    path.write_text(ENTRY.sub(replace, path.read_text(encoding="utf-8")), encoding="utf-8")
    return missing


def main():
    english = dict(pair.split("=", 1) for pair in sys.argv[1:])
    escaped = {k.replace("&", "&amp;"): v.replace("&", "&amp;") for k, v in english.items()}
    missing = []
    for path in sorted(ROOT.glob("sonoflex_*.ts")):
        missing += fill(path, escaped)
    for source in missing:
        print(f"no English for: {source}", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
