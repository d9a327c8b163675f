#!/usr/bin/env bash
# A plain configure of the sources needs only the build dependencies: with GoogleTest out of
# sight (as on a machine with only debian/control's Build-Depends), `cmake -S . -B b` succeeds
# and leaves the tests and benchmarks off; the test command turns them on.
# PlainConfigureTest.sh SOURCE_DIR
set -uo pipefail
# The C.UTF-8 locale, which every libc has, whatever the caller's: the tools read and write
# text (tags, titles, names) in the locale's encoding.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake -S "$source" -B "$work/b" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/log" 2>&1; then
  echo "FAIL: a plain configure without GoogleTest:"
  cat "$work/log"
  exit 1
fi
for option in SONOFLEX_TESTS SONOFLEX_BENCH; do
  grep -qx "$option:BOOL=OFF" "$work/b/CMakeCache.txt" ||
    { echo "FAIL: $option is not off by default: $(grep "^$option:" "$work/b/CMakeCache.txt")"; exit 1; }
done
echo "ok: a plain configure builds the programs alone"
