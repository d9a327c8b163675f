#!/usr/bin/env bash
# Every text of the window has its translation in each language: the .ts files, brought up to
# date from the code as lupdate would, hold no text that is new or unfinished.
# TranslationsTest.sh SOURCE_DIR LUPDATE
set -uo pipefail
# The C.UTF-8 locale, which every libc has, whatever the caller's: the tools read and write
# text (tags, titles, names) in the locale's encoding.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
source=$1 lupdate=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in "$source"/data/translations/*.ts; do
  cp "$ts" "$work/"
  copy=$work/$(basename "$ts")
  "$lupdate" -silent -no-obsolete -locations none "$source/app" "$source/transform" -ts "$copy" 2>"$work/lupdate.log" ||
    { cat "$work/lupdate.log"; exit 1; }
  if ! cmp -s "$ts" "$copy"; then
    echo "FAIL: $(basename "$ts") is not up to date with the code:"
    diff "$ts" "$copy"
    status=1
  fi
  if grep -q 'type="unfinished"' "$copy"; then
    echo "FAIL: $(basename "$ts") has untranslated texts:"
    grep -B1 'type="unfinished"' "$copy" | grep '<source>'
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "Every text is translated."
exit $status
