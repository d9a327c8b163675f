#!/usr/bin/env bash
# Builds the Debian packages from the sources $3 as a distribution does (dpkg-buildpackage: dh's
# CMake build, with Unix Makefiles and the distribution's build flags) and checks what they hold
# and declare: sonoflex-cli, the batch program, needing nothing graphical; sonoflex, the window,
# on top of it; both hardened and lintian-clean; and the same bytes from a second build of the
# same sources in another folder.
set -euo pipefail
# The C.UTF-8 locale, which every libc has, whatever the caller's: the tools read and write
# text (tags, titles, names) in the locale's encoding.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
id=$1 version=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in dpkg-buildpackage dh dpkg-parsechangelog lintian readelf; do
  command -v $tool >/dev/null || fail "$tool is missing (./scripts/test.sh installs it)"
done

# The sources as they are, committed or not, without build folders: from git where they are a
# checkout, else the folder's files.
copy() {
  mkdir -p "$1"
  if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(realpath "$source")" ]; then
    (cd "$source" && git ls-files -co --exclude-standard -z |
      tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -xf - -C "$1"
  else
    tar -C "$source" --exclude=./build --exclude='./build-*' --exclude='./obj-*' -cf - . |
      tar -xf - -C "$1"
  fi
}
# Two builds side by side, in folders of different depths: no path may reach the packages. The
# environment is a plain one: the release's time comes from debian/changelog.
jobs=$(($(nproc 2>/dev/null || echo 2) / 2))
[ "$jobs" -ge 1 ] || jobs=1
build() {
  copy "$1/sonoflex"
  (cd "$1/sonoflex" && env -u SOURCE_DATE_EPOCH -u DEB_BUILD_OPTIONS -u DEB_BUILD_PROFILES \
    -u MAKEFLAGS dpkg-buildpackage -us -uc -b -j"$jobs") >"$1/build.log" 2>&1
}
build "$work/first" &
first_build=$!
build "$work/second/in/a/deeper/folder" &
second_build=$!
# A failed build's log is long, and its parallel jobs bury the cause: the errors first.
failed() { grep -iE -m10 'error|cannot|no such|no rule' "$1"; echo ...; tail -5 "$1"; }
wait $first_build || fail "dpkg-buildpackage: $(failed "$work/first/build.log")"
wait $second_build || fail "dpkg-buildpackage, the second time: $(failed "$work/second/in/a/deeper/folder/build.log")"
# The one build of the suite with Makefiles, the generator most packagers' tools use.
grep -qF -- '"-GUnix Makefiles"' "$work/first/build.log" ||
  fail "the Debian build did not use Unix Makefiles: $(grep -m1 -- '-G' "$work/first/build.log")"

arch=$(dpkg --print-architecture)
cli=$work/first/sonoflex-cli_${version}_$arch.deb
gui=$work/first/sonoflex_${version}_$arch.deb
[ -f "$cli" ] && [ -f "$gui" ] || fail "dpkg-buildpackage made $(cd "$work/first" && echo *.deb)"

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
  # dpkg leaves Source out where it is the package's own name.
  from=$(field "$deb" Source)
  [ "${from:-$(field "$deb" Package)}" = sonoflex ] || fail "$(basename "$deb"): Source $from"
  description=$(field "$deb" Description)
  summary=${description%%$'\n'*}
  [ -n "$summary" ] && [ ${#summary} -lt 80 ] || fail "$(basename "$deb"): Description: $summary"
  [ "$description" != "$summary" ] || fail "$(basename "$deb"): no long description"
done
[ "$(field "$cli" Package)" = sonoflex-cli ] && [ "$(field "$gui" Package)" = sonoflex ] ||
  fail "package names: $(field "$cli" Package), $(field "$gui" Package)"
# The batch program pulls in the C and C++ libraries, libsndfile (the formats beside WAVE),
# libsoxr and Rubber Band (speed, tempo and pitch), and nothing else: no Qt, X or Mesa.
extra=$(names "$cli" | grep -vxE 'libc6|libstdc\+\+6|libgcc-s1|libsndfile1|libsoxr0|librubberband2' || true)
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

# lintian, on everything the build made (both packages, their debug symbols, the build's record):
# no error and no warning (notes for information are fine).
changes=$work/first/sonoflex_${version}_$arch.changes
out=$(lintian --fail-on error,warning "$changes" 2>&1) || fail "lintian:"$'\n'"$out"
! grep -qE '^[EW]: ' <<<"$out" || fail "lintian:"$'\n'"$out"

# Every file in the packages carries the newest release's time, whatever the files' own.
epoch=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
for deb in "$cli" "$gui"; do
  other=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv | awk -v s="$stamp" '$4 " " $5 != s' | head -3)
  [ -z "$other" ] || fail "$(basename "$deb") has times other than the release's ($stamp): $other"
done

# The second build made the same packages, byte for byte.
made() { (cd "$1" && ls -- *.deb); }
second=$work/second/in/a/deeper/folder
[ "$(made "$work/first")" = "$(made "$second")" ] ||
  fail "the builds made other packages: $(made "$work/first") and $(made "$second")"
for deb in $(made "$work/first"); do
  cmp -s "$work/first/$deb" "$second/$deb" || fail "$deb differs when built again"
done
echo "packages: $(basename "$cli") ($(field "$cli" Depends)), $(basename "$gui"); hardened, lintian-clean, reproducible"
