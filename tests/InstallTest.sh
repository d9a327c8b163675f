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
source=$(cd "$(dirname "$0")/.." && pwd)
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
for line in "Exec=sonoflex %f" "Icon=$id" "Categories=AudioVideo;Audio;AudioVideoEditing;"; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks $line"
done
# The entry offers the window for every file the readers read, as the desktop types it (by
# its content, through the shared MIME database): a file of each type the batch program writes,
# AIFF-C for floating point, and the CAF and W64 that sox writes.
command -v gio >/dev/null || fail "gio is missing (./scripts/test.sh installs libglib2.0-bin)"
mime_types=";$(sed -n 's/^MimeType=//p' "$entry")"
files=$root/files
mkdir -p "$files"
le() { for ((i = 0; i < $2; i++)); do printf '\\x%02x' $((($1 >> (8 * i)) & 255)); done; }
wave() {  # FILE TAG BITS: a second of silence, mono at 8000 Hz
  local n=$((8000 * $3 / 8))
  printf "RIFF$(le $((36 + n)) 4)WAVEfmt $(le 16 4)$(le "$2" 2)$(le 1 2)$(le 8000 4)$(le $((n)) 4)$(le $(($3 / 8)) 2)$(le "$3" 2)data$(le $n 4)" >"$1"
  head -c "$n" /dev/zero >>"$1"
}
wave "$files/int.wav" 1 16
wave "$files/float.wav" 3 32
for type in $(LC_ALL=C LANGUAGE= "$dir/bin/sonoflex-cli" --help | grep -oE '^  [a-z0-9]+ +\.' | awk '{print $1}'); do
  "$dir/bin/sonoflex-cli" "$files/int.wav" "$files/sound" --type "$type" 2>/dev/null || fail "sonoflex-cli --type $type"
  mv "$files/sound" "$files/sound-$type"
done
"$dir/bin/sonoflex-cli" "$files/float.wav" "$files/float" --type aiff || fail "float AIFF"
if command -v sox >/dev/null; then
  sox "$files/int.wav" "$files/sound.caf" && sox "$files/int.wav" "$files/sound.w64"
fi
for file in "$files"/*; do
  type=$(gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')
  [[ $type == audio/* ]] || continue  # no type the desktop offers any program for
  [[ $mime_types == *";$type;"* ]] || fail "the desktop entry's MimeType lacks $type, the type of $(basename "$file")"
done
# ... and the metainfo provides the same.
for type in $(tr ';' ' ' <<<"$mime_types"); do
  grep -qF "<mediatype>$type</mediatype>" "$dir/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not provide $type, which the desktop entry offers"
done
for key in Name GenericName Comment; do grep -q "^$key=." "$entry" || fail "desktop entry lacks $key"; done

# The metainfo.
metainfo=$dir/share/metainfo/$id.metainfo.xml
out=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
# Two notes are known and kept: the id has capitals (desktops know the program by it), and
# Debian 12's AppStream does not know <developer> yet, which stands beside developer_name.
unexpected=$(grep -E '^[EWIP]: ' <<<"$out" | grep -vE 'cid-contains-uppercase-letter|unknown-tag developer$' || true)
[ -z "$unexpected" ] || fail "appstreamcli validate --pedantic: $unexpected"
# Real addresses, of files a release publishes: the home page, and under it the release's
# sources at its version, where each screenshot is the file of data/screenshots it names. The
# English one is the default; every other one carries its language.
! grep -qiE '://[^/<"]*example\.' "$metainfo" || fail "the metainfo names a placeholder address"
homepage=$(grep -oP '<url type="homepage">\K[^<]+' "$metainfo") || fail "the metainfo has no home page"
[[ $homepage == https://* ]] || fail "the home page is no https address: $homepage"
shots=0
while read -r line; do
  url=$(grep -oP '>\K[^<]+(?=</image>)' <<<"$line")
  lang=$(grep -oP 'xml:lang="\K[^"]+' <<<"$line" || true)
  path=${url#"$homepage/releases/$version/"}
  [ "$path" != "$url" ] || fail "$url is not under $homepage/releases/$version/"
  [ -f "$source/$path" ] || fail "$url names $path, which the sources do not hold"
  [ "$path" = "data/screenshots/window-${lang:-en}.png" ] ||
    fail "$url is the screenshot of ${lang:-the default language}"
  read -r -a ihdr < <(od -An -tu1 -j16 -N8 "$source/$path")
  w=$(((ihdr[0] << 24) | (ihdr[1] << 16) | (ihdr[2] << 8) | ihdr[3]))
  h=$(((ihdr[4] << 24) | (ihdr[5] << 16) | (ihdr[6] << 8) | ihdr[7]))
  grep -qF "width=\"$w\" height=\"$h\"" <<<"$line" || fail "$path is ${w}x$h, not as the metainfo says"
  shots=$((shots + 1))
done < <(grep -F '<image ' "$metainfo")
[ "$shots" = 2 ] || fail "the metainfo shows $shots screenshots, not the English and the Russian"
grep -qF '<image type="source"' "$metainfo" && grep -q '<image [^>]*xml:lang="ru"' "$metainfo" ||
  fail "the metainfo lacks the Russian screenshot"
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

# Each operation's paragraph in the manual gives its factor's range and decimals as the program
# takes them: the program's own refusal of a factor with too many decimals says both.
man_text=$(zcat "$dir/share/man/man1/sonoflex-cli.1.gz" | groff -man -Tascii -rLL=400n -rHY=0 -P-cbou 2>/dev/null)
for op in $(LC_ALL=C LANGUAGE= "$dir/bin/sonoflex-cli" --help | sed -n '/^Operations:$/,/^$/p' |
  awk '$2 == "K" {print $1}'); do
  rule=$(LC_ALL=C LANGUAGE= "$dir/bin/sonoflex-cli" in.wav out.wav "$op" 1.123456789 2>&1 | head -n 1 || true)
  range=$(grep -oE 'from -?[0-9.]+ to -?[0-9.]+' <<<"$rule") || fail "$op: no range in \"$rule\""
  paragraph=$(awk -v op="$op" 'BEGIN {RS = ""} {line = $0; sub(/^ +/, "", line)} line ~ "^" op " K" {print}' <<<"$man_text" | tr -s ' \n' '  ')
  [ -n "$paragraph" ] || fail "sonoflex-cli(1) has no paragraph for $op"
  [[ $paragraph == *"$range"* ]] || fail "sonoflex-cli(1) does not give $op's K $range"
  if decimals=$(grep -oE 'at most [0-9]+ decimals' <<<"$rule"); then
    [[ $paragraph == *"$decimals"* ]] || fail "sonoflex-cli(1) does not say $op takes $decimals"
  else
    [[ $rule == *"an integer"* ]] || fail "$op: \"$rule\""
    [[ $paragraph != *decimal* ]] || fail "sonoflex-cli(1) gives $op decimals, which it does not take"
  fi
done

for doc in sonoflex sonoflex-cli; do
  grep -q "^License: MIT" "$dir/share/doc/$doc/copyright" || fail "$doc copyright file"
  changelog=$(zcat "$dir/share/doc/$doc/changelog.gz")
  [[ $changelog == "sonoflex ($version) "* ]] || fail "the $doc changelog does not begin with $version"
done
echo "install: ${#expected[@]} files, all valid"
