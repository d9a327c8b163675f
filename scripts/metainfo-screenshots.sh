#!/usr/bin/env bash
# Remakes the screenshots the AppStream metainfo shows: the window after a reverse, at twice the
# scale, once for each language given (default: en and ru), as bench/screenshots.sh takes it, cut
# to the window with its frame. scripts/metainfo-screenshots.sh [LANG ...] -> data/screenshots/window-LANG.png
# The metainfo links them where a release publishes its sources (see data/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing imagemagick
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p data/screenshots
langs=("$@")
[ ${#langs[@]} -gt 0 ] || langs=(en ru)
for lang in "${langs[@]}"; do
  LANGS=$lang SCALES=2 bench/screenshots.sh "$work" >/dev/null
  # The screen is black around the window; -strip leaves out the times ImageMagick would write.
  convert "$work/$lang/scale2/reversed.png" -trim +repage -strip "data/screenshots/window-$lang.png"
  echo "data/screenshots/window-$lang.png"
done
