#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 and checks what it holds and declares.
set -euo pipefail
build=$1 id=$2 version=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (package dpkg-dev)"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$out/cpack.log")"
debs=("$out"/sonoflex_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "no sonoflex_${version}_*.deb: $(ls "$out")"
deb=${debs[0]}

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/sonoflex ./usr/bin/sonoflex-cli \
  ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/$id.svg \
  ./usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$id.png \
  ./usr/share/man/man1/sonoflex.1.gz ./usr/share/man/man1/sonoflex-cli.1.gz \
  ./usr/share/doc/sonoflex/copyright ./usr/share/doc/sonoflex/changelog.gz; do
  grep -qxF "$f" <<<"$listing" || fail "the package lacks $f"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = sonoflex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 fonts-liberation; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
description=$(field Description)
summary=${description%%$'\n'*}
[ -n "$summary" ] && [ ${#summary} -lt 80 ] || fail "Description: $summary"
[ "$description" != "$summary" ] || fail "no long description"
echo "package: $(basename "$deb"), Depends: $depends"
