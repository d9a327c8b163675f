#!/usr/bin/env bash
# Builds the Debian packages from the build folder $1 (sources in $4) and checks what they hold
# and declare: sonoflex-cli, the batch program, needing nothing graphical; sonoflex, the window,
# on top of it; both hardened and lintian-clean; and the same bytes again when the same sources
# are built a second time in another folder.
set -euo pipefail
build=$1 id=$2 version=$3 source=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in dpkg-shlibdeps file lintian readelf; do
  command -v $tool >/dev/null || fail "$tool is missing (./scripts/test.sh installs it)"
done

package() {  # build folder, output folder
  mkdir -p "$2"
  cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2" >"$2/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$2/cpack.log")"
}
package "$build" "$work/first"
arch=$(dpkg --print-architecture)
cli=$work/first/sonoflex-cli_${version}_$arch.deb
gui=$work/first/sonoflex_${version}_$arch.deb
[ -f "$cli" ] && [ -f "$gui" ] || fail "cpack made $(cd "$work/first" && echo *.deb)"

# What each package holds, exactly: the batch program in one, the window in the other.
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./||' | sort; }
expected_cli=(usr/bin/sonoflex-cli usr/share/man/man1/sonoflex-cli.1.gz
  usr/share/doc/sonoflex-cli/copyright usr/share/doc/sonoflex-cli/changelog.gz)
expected_gui=(usr/bin/sonoflex usr/share/man/man1/sonoflex.1.gz
  usr/share/doc/sonoflex/copyright usr/share/doc/sonoflex/changelog.gz
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/$id.svg)
for s in 16 22 24 32 48 64 128 256; do expected_gui+=(usr/share/icons/hicolor/${s}x$s/apps/$id.png); done
for p in cli gui; do
  deb=${!p} list=expected_$p[@]
  wanted=$(printf '%s\n' "${!list}" | sort)
  [ "$(files "$deb")" = "$wanted" ] ||
    fail "$(basename "$deb") holds other files:"$'\n'"$(diff <(echo "$wanted") <(files "$deb"))"
done

field() { dpkg-deb -f "$1" "$2"; }
names() { field "$1" Depends | tr ',|' '\n\n' | awk 'NF {print $1}' | sort -u; }
for p in cli gui; do
  deb=${!p}
  [ "$(field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): Version $(field "$deb" Version)"
  [ "$(field "$deb" Source)" = sonoflex ] || fail "$(basename "$deb"): Source $(field "$deb" Source)"
  description=$(field "$deb" Description)
  summary=${description%%$'\n'*}
  [ -n "$summary" ] && [ ${#summary} -lt 80 ] || fail "$(basename "$deb"): Description: $summary"
  [ "$description" != "$summary" ] || fail "$(basename "$deb"): no long description"
done
[ "$(field "$cli" Package)" = sonoflex-cli ] && [ "$(field "$gui" Package)" = sonoflex ] ||
  fail "package names: $(field "$cli" Package), $(field "$gui" Package)"
# The batch program pulls in the C and C++ libraries and nothing else: no Qt, X or Mesa.
extra=$(names "$cli" | grep -vxE 'libc6|libstdc\+\+6|libgcc-s1' || true)
[ -z "$extra" ] || fail "sonoflex-cli depends on $extra: $(field "$cli" Depends)"
depends=$(field "$gui" Depends)
grep -qF "sonoflex-cli (= $version)" <<<"$depends" || fail "sonoflex does not depend on sonoflex-cli $version: $depends"
# libqt6multimedia6 plays the sound: it speaks to the sound server itself, through libpulse0.
for name in libqt6widgets6 libqt6gui6 libqt6core6 libqt6multimedia6 fonts-liberation qt6-translations-l10n; do
  names "$gui" | grep -qxF "$name" || fail "sonoflex does not depend on $name: $depends"
done

# Debian's hardening, as hardening-check reads it from the programs.
dpkg-deb -x "$cli" "$work/root"
dpkg-deb -x "$gui" "$work/root"
libc=$(ldd "$work/root/usr/bin/sonoflex-cli" | awk '$1 ~ /^libc\.so/ {print $3}')
[ -f "$libc" ] || fail "no C library found for sonoflex-cli"
# The functions the C library has a checked form of (__memcpy_chk for memcpy, ...).
checkable=$(readelf --dyn-syms -W "$libc" | grep -oE '__[a-z0-9_]+_chk' | sed 's/^__//; s/_chk$//' | sort -u)
for program in sonoflex-cli sonoflex; do
  bin=$work/root/usr/bin/$program
  readelf -h "$bin" | grep -qE 'Type:\s+DYN' || fail "$program is not position-independent"
  readelf -l -W "$bin" | grep -q GNU_RELRO || fail "$program has no RELRO"
  readelf -d -W "$bin" | grep -qE 'BIND_NOW|FLAGS_1.*\bNOW\b' || fail "$program is not bound now"
  imports=$(readelf --dyn-syms -W "$bin" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}' | sort -u)
  grep -qxF __stack_chk_fail <<<"$imports" || fail "$program has no stack protector"
  # Fortified when it calls a checked form, or calls none of the functions that have one.
  if ! grep -qE '^__[a-z0-9_]+_chk$' <<<"$imports"; then
    plain=$(comm -12 <(echo "$checkable") <(echo "$imports"))
    [ -z "$plain" ] || fail "$program is not built with _FORTIFY_SOURCE (calls $(echo $plain))"
  fi
done

# lintian: no error and no warning (notes for information are fine).
for deb in "$cli" "$gui"; do
  out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian $(basename "$deb"):"$'\n'"$out"
  ! grep -qE '^[EW]: ' <<<"$out" || fail "lintian $(basename "$deb"):"$'\n'"$out"
done

# Every file in the packages carries the time of the last commit, whatever the files' own.
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || epoch=
if [ -n "$epoch" ]; then
  stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
  for deb in "$cli" "$gui"; do
    other=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv | awk -v s="$stamp" '$4 " " $5 != s' | head -3)
    [ -z "$other" ] || fail "$(basename "$deb") has times other than the last commit's ($stamp): $other"
  done
fi

# Built again from the same sources in another folder, later: the same bytes.
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
cmake -S "$source" -B "$work/again" -G "$generator" -DCMAKE_BUILD_TYPE="$type" -DSONOFLEX_TESTS=OFF \
  -DSONOFLEX_BENCH=OFF >"$work/again.log" 2>&1 || fail "configure again: $(cat "$work/again.log")"
cmake --build "$work/again" -j 2 >>"$work/again.log" 2>&1 || fail "build again: $(tail -20 "$work/again.log")"
package "$work/again" "$work/second"
for deb in "$cli" "$gui"; do
  cmp -s "$deb" "$work/second/$(basename "$deb")" || fail "$(basename "$deb") differs when built again"
done
echo "packages: $(basename "$cli") ($(field "$cli" Depends)), $(basename "$gui"); hardened, lintian-clean, reproducible"
