#!/usr/bin/env bash
# Applies hand-made mutations one at a time to a copy of the tree, builds the targets each
# names, runs the tests it names, and says which the tests kill and which survive.
#
#   tools/mutate.sh [MUTATIONS] [WORK]
#
# MUTATIONS is a file of lines "FILE @@ TEXT @@ REPLACEMENT @@ TARGETS @@ CTEST REGEX"
# (tools/mutations.txt by default); TEXT must occur exactly once in FILE. WORK (a temporary
# folder by default) holds the copy and its build, configured once, so that each mutant
# rebuilds only what it touches. Exit status: 0 when every mutant is killed, 1 otherwise.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
mutations=${1:-$here/tools/mutations.txt}
work=${2:-$(mktemp -d -t sonoflex-mutants.XXXXXX)}
src=$work/src
build=$work/build
mkdir -p "$src"
# The tree as it is in the working copy, without its builds.
(cd "$here" && git ls-files -z --cached --others --exclude-standard) |
  (cd "$here" && xargs -0 cp --parents -t "$src" 2>/dev/null)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >"$work/configure.log" 2>&1 ||
    { echo "configure failed: $work/configure.log"; exit 2; }
fi

killed=0 survived=0 broken=0 n=0
while IFS= read -r line; do
  case $line in '' | '#'*) continue ;; esac
  n=$((n + 1))
  file=$(sed 's/ @@ .*//' <<<"$line")
  targets=$(awk -F' @@ ' '{ print $4 }' <<<"$line")
  tests=$(awk -F' @@ ' '{ print $5 }' <<<"$line")
  cp "$src/$file" "$work/original"
  if ! python3 - "$src/$file" "$line" <<'PY'; then
import sys
path, line = sys.argv[1], sys.argv[2]
fields = line.split(" @@ ")
text, replacement = fields[1], fields[2]
source = open(path, encoding="utf-8").read()
if source.count(text) != 1:
    sys.exit(f"{source.count(text)} occurrences")
open(path, "w", encoding="utf-8").write(source.replace(text, replacement))
PY
    echo "not applied  #$n $line"
    broken=$((broken + 1))
    continue
  fi
  # shellcheck disable=SC2086  # the targets are words
  if ! cmake --build "$build" -j4 --target $targets >"$work/build.log" 2>&1; then
    verdict="killed (does not build)"
    killed=$((killed + 1))
  elif ctest --test-dir "$build" -R "$tests" >"$work/test.log" 2>&1; then
    if grep -q 'No tests were found' "$work/test.log"; then
      verdict="no tests"
      broken=$((broken + 1))
    else
      verdict=SURVIVED
      survived=$((survived + 1))
    fi
  else
    verdict=killed
    killed=$((killed + 1))
  fi
  printf '%-24s #%d %s: %s -> %s\n' "$verdict" "$n" "$file" \
    "$(awk -F' @@ ' '{ print $2 }' <<<"$line")" "$(awk -F' @@ ' '{ print $3 }' <<<"$line")"
  cp "$work/original" "$src/$file"
done <"$mutations"
echo "killed $killed, survived $survived, not run $broken, of $n mutants (copy and build in $work)"
[ "$survived" -eq 0 ] && [ "$broken" -eq 0 ]
