#!/usr/bin/env bash
# Starts Sonoflex on Xvfb with openbox on a 1600x1200 screen (the window at twice the scale is
# some 700 pixels tall), drives it with xdotool and saves
# screenshots of what a person sees: the window, the open and save dialogs, a selected passage
# zoomed in and the whole sound with it, the question on closing with changes, a blank save name's
# note, the replace question, an error box, the About box, and a long command running and
# stopped, in Russian and in English, at normal and at twice the scale
# (QT_SCALE_FACTOR=2).
# bench/screenshots.sh [OUTDIR]  ->  OUTDIR/{ru,en}/scale1/*.png, OUTDIR/{ru,en}/scale2/*.png
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" xvfb xauth openbox imagemagick xdotool sox
out=$(realpath -m "${1:-build/screenshots}")
cmake -S . -B build/release -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=OFF >/dev/null
cmake --build build/release --target sonoflex
app=$PWD/build/release/app/sonoflex

work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
mkdir -p "$work/sounds"
# A rising tone that swells and fades, so the waveform has a shape to show; the same samples on
# every run (-R: the same dither), so that two builds' screenshots compare pixel for pixel.
sox -R -n -r 44100 -c 2 -b 16 "$work/sounds/tone.wav" synth 3 sine 220-880 tremolo 1.5 90 fade 0.05 3 0.8
cp "$work/sounds/tone.wav" "$work/sounds/result.wav"
# Long enough for a change of tempo to run for seconds.
sox -R -n -r 44100 -c 2 -b 16 "$work/sounds/long.wav" synth 40 sine 220-880 tremolo 1.5 90
touch -d "2026-01-01 12:00" "$work"/sounds/*.wav  # the dialogs' dates too

n=97
while [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb $DISPLAY -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 1
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

shoot() {  # the whole screen: dialogs open where the window manager puts them
  import -window root "$dir/$1.png"
  echo "$dir/$1.png"
}
press() {  # a control at its designed place in the window, in unscaled units
  xdotool mousemove --window "$window" $(($1 * scale)) $(($2 * scale)) click 1
  sleep 1
}
drag() {  # from x y to x y in the window, in unscaled units
  xdotool mousemove --window "$window" $(($1 * scale)) $(($2 * scale)) mousedown 1
  for step in 1 2 3 4; do
    xdotool mousemove --window "$window" $((($1 + ($3 - $1) * step / 4) * scale)) $(($4 * scale))
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.5
}
typed() {
  xdotool type --delay 20 "$1"
  sleep 0.5
}

for lang in ${LANGS:-ru en}; do
for scale in ${SCALES:-1 2}; do
  dir=$out/$lang/scale$scale
  mkdir -p "$dir"
  locale=$([ "$lang" = en ] && echo en_US.UTF-8 || echo ru_RU.UTF-8)
  (cd "$work/sounds" && exec env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=$locale \
    QT_SCALE_FACTOR=$scale "$app") >/dev/null 2>&1 &
  app_pid=$!
  sleep 2
  # The title names the file first once one is open.
  window=$(xdotool search --sync --onlyvisible --pid "$app_pid" --name '(^| — )Sonoflex$' | head -1)
  xdotool windowactivate --sync "$window"
  shoot start
  press 70 15 # Open
  typed "to"
  shoot open-dialog
  xdotool key ctrl+a BackSpace
  typed "$work/sounds/tone.wav"
  xdotool key Return
  sleep 1.5
  press 60 131 # Reverse
  sleep 1
  shoot reversed
  # Closing with the change not saved asks first; Escape keeps the window.
  xdotool key ctrl+q
  sleep 1
  shoot close-question
  xdotool key Escape
  sleep 0.5
  # A passage dragged in the strip, zoomed in around the cursor at its start, then the whole
  # sound with the passage in it, and the pointer off the strip so that no tooltip covers it.
  drag 80 420 200 420
  xdotool key ctrl+plus ctrl+plus
  xdotool mousemove --window "$window" $((150 * scale)) $((60 * scale))
  sleep 0.5
  shoot selection-zoomed
  xdotool key ctrl+0
  sleep 0.5
  shoot selection
  xdotool key Escape
  press 240 15 # Save
  typed " "
  shoot save-blank-name
  xdotool key BackSpace
  typed "res"
  shoot save-dialog
  typed "ult.wav"
  xdotool key Return
  sleep 1
  shoot replace-question
  xdotool key Escape # keeps the file: back in the dialog
  sleep 0.5
  xdotool key Escape
  sleep 0.5
  press 70 15
  typed "$work/sounds/missing.wav"
  xdotool key Return
  sleep 1
  shoot error-box
  xdotool key Return
  sleep 0.5
  press 160 15 # About
  shoot about
  xdotool key Return
  sleep 0.5
  # A long command: the strip greyed under it, the stop button live.
  press 60 131 # Reverse (a change not yet saved, so the close below asks)
  xdotool key ctrl+o
  sleep 1
  typed "$work/sounds/long.wav"
  xdotool key Return
  sleep 2
  xdotool mousemove --window "$window" $((117 * scale)) $((191 * scale)) click 1 # the tempo field
  xdotool key ctrl+a
  typed "$([ "$lang" = en ] && echo 0.5 || echo 0,5)"
  press 40 191 # the tempo button, which runs for seconds
  sleep 1
  shoot command-running
  xdotool key Escape
  sleep 1
  shoot command-stopped
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
done
done
