#!/usr/bin/env bash
# Installs the build folder $1 into a scratch DESTDIR under a prefix of its own, and checks
# what a desktop gets: both programs, the desktop entry, the icons, the AppStream metainfo,
# the manual pages and the copyright file, each valid and carrying the version $3.
set -euo pipefail
# The C.UTF-8 locale, which every libc has, whatever the caller's: the tools read and write
# text (tags, titles, names) in the locale's encoding.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
build=$1 id=$2 version=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in desktop-file-validate appstreamcli groff; do
  command -v $tool >/dev/null || fail "$tool is missing (./scripts/test.sh installs it)"
done

prefix=/opt/sonoflex-test
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >/dev/null
dir=$root$prefix

sizes=(16 22 24 32 48 64 128 256)
expected=(bin/sonoflex bin/sonoflex-cli
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/sonoflex.1.gz share/man/man1/sonoflex-cli.1.gz
  share/doc/sonoflex/copyright share/doc/sonoflex/changelog.gz
  share/doc/sonoflex-cli/copyright share/doc/sonoflex-cli/changelog.gz)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
installed=$(cd "$dir" && find . -type f -printf '%P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$installed" = "$wanted" ] ||
  fail "installed files differ from the expected ones:"$'\n'"$(diff <(echo "$wanted") <(echo "$installed"))"
[ -z "$(find "$root" -path "$dir" -prune -o -type f -print)" ] || fail "files outside the prefix"

# The programs run from where they are installed, and name one version.
[ "$("$dir/bin/sonoflex-cli" --version)" = "sonoflex-cli $version" ] || fail "sonoflex-cli --version"
[ "$("$dir/bin/sonoflex" --version)" = "sonoflex $version" ] || fail "sonoflex --version"

# The desktop entry. desktop-file-validate exits 0 on some errors, so its output is read too.
entry=$dir/share/applications/$id.desktop
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
! grep -qi error <<<"$out" || fail "desktop-file-validate: $out"
for line in "Exec=sonoflex %f" "Icon=$id" "Categories=AudioVideo;Audio;AudioVideoEditing;" \
  "MimeType=audio/x-wav;audio/wav;audio/vnd.wave;audio/flac;audio/mpeg;audio/ogg;audio/x-vorbis+ogg;audio/x-opus+ogg;audio/aiff;audio/x-aiff;"; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks $line"
done
for key in Name GenericName Comment; do grep -q "^$key=." "$entry" || fail "desktop entry lacks $key"; done

# The metainfo.
metainfo=$dir/share/metainfo/$id.metainfo.xml
out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
# Two notes are known and kept: the id has capitals (desktops know the program by it), and
# Debian 12's AppStream does not know <developer> yet, which stands beside developer_name.
unexpected=$(grep -E '^[EWIP]: ' <<<"$out" | grep -vE 'cid-contains-uppercase-letter|unknown-tag developer$' || true)
[ -z "$unexpected" ] || fail "appstreamcli validate --pedantic: $unexpected"
for element in '<developer id="' '<screenshot type="default">' '<image type="source" width="' \
  '<display_length compare="ge">' '<control>pointing</control>' '<control>keyboard</control>' \
  '<summary xml:lang="ru">' '<p xml:lang="ru">'; do
  grep -qF "$element" "$metainfo" || fail "metainfo lacks $element"
done
# The release notes in the metainfo and the Debian changelog are the same, release by release.
changelog=$(zcat "$dir/share/doc/sonoflex/changelog.gz")
debian_notes=$(awk '/^sonoflex \(/ {print "release " substr($2, 2, length($2) - 2); next}
  /^  \* / {if (n != "") print n; n = substr($0, 5); next}
  /^    / {n = n " " substr($0, 5); next}
  {if (n != "") print n; n = ""}' <<<"$changelog")
metainfo_notes=$(grep -oP '<release version="\K[^"]+|<li>\K.*(?=</li>)' "$metainfo" |
  sed 's/^\([0-9][^ ]*\)$/release \1/; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g')
[ "$debian_notes" = "$metainfo_notes" ] ||
  fail "the metainfo's release notes differ from the changelog's:"$'\n'"$(diff <(echo "$debian_notes") <(echo "$metainfo_notes"))"
[[ $debian_notes == "release $version"$'\n'?* ]] || fail "the release notes do not begin with $version: $debian_notes"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "metainfo lacks the release $version"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "metainfo does not launch $id.desktop"

# Each PNG is as large as its folder says (the IHDR width and height, big-endian).
for s in "${sizes[@]}"; do
  png=$dir/share/icons/hicolor/${s}x${s}/apps/$id.png
  read -r -a ihdr < <(od -An -tu1 -j16 -N8 "$png")
  w=$(((ihdr[0] << 24) | (ihdr[1] << 16) | (ihdr[2] << 8) | ihdr[3]))
  h=$(((ihdr[4] << 24) | (ihdr[5] << 16) | (ihdr[6] << 8) | ihdr[7]))
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "the ${s}x${s} icon is ${w}x${h}"
done

# The manual pages render without a warning and carry the version.
for page in sonoflex sonoflex-cli; do
  gz=$dir/share/man/man1/$page.1.gz
  out=$(zcat "$gz" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$out" ] || fail "$page.1: $out"
  grep -q "^\.TH .*\"Sonoflex $version\"" <<<"$(zcat "$gz")" || fail "$page.1 lacks the version"
  for section in SYNOPSIS OPTIONS '"EXIT STATUS"' ENVIRONMENT BUGS AUTHORS '"SEE ALSO"'; do
    zcat "$gz" | grep -qxF ".SH $section" || fail "$page.1 has no $section section"
  done
done
zcat "$dir/share/man/man1/sonoflex.1.gz" | grep -qxF ".SH FILES" || fail "sonoflex.1 has no FILES section"

# Every option and operation that --help names is in the program's manual page, so the two
# cannot drift apart. The page is read as man shows it, on lines long enough not to break a word.
covers_help() {  # program, page
  local help text words
  help=$(LC_ALL=C LANGUAGE= "$dir/bin/$1" --help)
  text=$(zcat "$dir/share/man/man1/$2.1.gz" | groff -man -Tascii -rLL=400n -rHY=0 -P-cbou 2>/dev/null)
  # Options: words that begin with a dash; operations: the first word of each line of the
  # "Operations:" block.
  words=$(grep -oE '(^|[][ |,])--?[A-Za-z][A-Za-z0-9-]*' <<<"$help" | sed 's/^[][ |,]*//' | sort -u)
  words+=" $(sed -n '/^Operations:$/,/^$/p' <<<"$help" | awk 'NR > 1 && NF {print $1}')"
  [ -n "${words// /}" ] || fail "$1 --help names no option"
  for word in $words; do
    grep -qE -- "(^|[^A-Za-z0-9-])$word([^A-Za-z0-9-]|\$)" <<<"$text" ||
      fail "$2(1) does not mention $word, which $1 --help names"
  done
}
covers_help sonoflex-cli sonoflex-cli
covers_help sonoflex sonoflex

for doc in sonoflex sonoflex-cli; do
  grep -q "^License: MIT" "$dir/share/doc/$doc/copyright" || fail "$doc copyright file"
  changelog=$(zcat "$dir/share/doc/$doc/changelog.gz")
  [[ $changelog == "sonoflex ($version) "* ]] || fail "the $doc changelog does not begin with $version"
done
echo "install: ${#expected[@]} files, all valid"
