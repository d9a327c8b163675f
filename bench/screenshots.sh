#!/usr/bin/env bash
# Starts Sonoflex under Xvfb, drives it with xdotool and saves screenshots of the window:
# at start, after opening a file, and after reversing it. bench/screenshots.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" xvfb xauth imagemagick xdotool sox
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
cmake -S . -B build/release -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=OFF >/dev/null
cmake --build build/release --target sonoflex

work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 3 sine 440
export DISPLAY=:97
Xvfb $DISPLAY -screen 0 800x600x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
build/release/app/sonoflex &
app=$!
sleep 2

window=$(xdotool search --sync --name '^Sonoflex$' | head -1)
shoot() {  # the main window, or the whole screen when a dialog is up
  import -window root -crop 330x190+185+112 "$out/$1.png"
  echo "$out/$1.png"
}
press() {  # clicks a control at its designed position in the window
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 1
}

shoot start
press 70 15                       # OpenButton
xdotool type --delay 20 "$work/tone.wav"
xdotool key Return
sleep 2
press 250 140                     # nowhere: closes the name completer's popup, if still up
shoot opened
press 60 131                      # InsideOutButton
sleep 1
shoot reversed
press 160 15                      # AboutButton
import -window root "$out/about.png"
echo "$out/about.png"
xdotool key Return
