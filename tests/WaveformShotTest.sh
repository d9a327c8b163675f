#!/usr/bin/env bash
# The waveform as a person sees it, at scale 1 and 2: a sound loud in its first half and silent
# in its second draws its ink on the left of the strip; zoomed in on that half by Ctrl+plus it
# fills the strip, and Ctrl+0 fits the sound again; after a real click on "Обратить звучание"
# the ink is on the right. On an X server of its own (Xvfb and openbox), read from the
# screen with imagemagick's import.
# WaveformShotTest.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
app=$build/app/sonoflex
. "$(dirname "$(realpath "$0")")/XSession.sh"
require_tools import python3
# Large enough for the window at twice the scale.
start_x 1600x1200x24

# Stereo 16-bit, 2 s: loud noise, then silence.
python3 - "$work/half.wav" <<'EOF'
import random, struct, sys
random.seed(3)
frames = 16000
loud = b"".join(struct.pack("<hh", random.randint(-30000, 30000), random.randint(-30000, 30000))
                for _ in range(frames // 2))
data = loud + bytes(4 * (frames - frames // 2))
fmt = struct.pack("<HHIIHH", 1, 2, 8000, 8000 * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF

# Where the ink of the strip lies: "LEFT RIGHT", the share of inked columns in each half (a
# column is inked when it holds more dark pixels than the channels' centre lines do), in the
# strip find_layout found.
ink() {  # SCALE
  local s=$1
  # Inside the strip's frame, a pixel of the scale further in.
  local x=$((STRIP[0] + 2 * s)) y=$((STRIP[1] + 2 * s))
  local cw=$((STRIP[2] - STRIP[0] + 1 - 4 * s)) ch=$((STRIP[3] - STRIP[1] + 1 - 4 * s))
  import -window "$win" -crop "${cw}x${ch}+${x}+${y}" +repage -colorspace gray -depth 8 \
    "gray:$work/strip.raw" 2>/dev/null || return 1
  python3 - "$work/strip.raw" "$cw" "$ch" <<'EOF'
import sys
raw = open(sys.argv[1], "rb").read()
w, h = int(sys.argv[2]), int(sys.argv[3])
if len(raw) < w * h:
    sys.exit(1)
inked = [sum(1 for y in range(h) if raw[y * w + x] < 96) > 8 for x in range(w)]
edge = w // 20  # the middle, where the loud half ends, belongs to neither half's count
left, right = inked[: w // 2 - edge], inked[w // 2 + edge :]
print(f"{sum(left) / len(left):.2f} {sum(right) / len(right):.2f}")
EOF
}
# Waits until the ink lies on SIDE (left, right, or both: all over the strip) alone; prints the
# last shares seen.
wait_ink() {  # SCALE SIDE
  local shares=
  for _ in $(seq 100); do
    shares=$(ink "$1") || shares=
    if [ -n "$shares" ] && awk -v side="$2" -v l="${shares% *}" -v r="${shares#* }" \
      'BEGIN { exit !(side == "both" ? l >= 0.9 && r >= 0.9 : side == "left" ? l >= 0.9 && r <= 0.02 : r >= 0.9 && l <= 0.02) }'; then
      return 0
    fi
    sleep 0.1
  done
  echo "${shares:-no picture}"
  return 1
}

failures=0
for scale in 1 2; do
  QT_SCALE_FACTOR=$scale "$app" "$work/half.wav" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  if ! win=$(main_window "$app_pid") || ! activate "$win"; then
    echo "FAIL: scale $scale: the window did not come up"
    failures=$((failures + 1))
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    continue
  fi
  if ! find_layout; then  # which says so
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    continue
  fi
  if seen=$(wait_ink "$scale" left); then
    echo "ok: scale $scale: the loud first half is drawn on the left"
  else
    echo "FAIL: scale $scale: after the open, inked shares left/right are $seen"
    failures=$((failures + 1))
  fi
  # Zoomed in around the cursor at the start, the view holds the loud half alone; fitted, the
  # whole sound again.
  xdotool key ctrl+plus ctrl+plus
  if seen=$(wait_ink "$scale" both); then
    echo "ok: scale $scale: zoomed in on the loud half, the ink fills the strip"
  else
    echo "FAIL: scale $scale: zoomed in, inked shares left/right are $seen"
    failures=$((failures + 1))
  fi
  xdotool key ctrl+0
  if seen=$(wait_ink "$scale" left); then
    echo "ok: scale $scale: fitted, the loud half is drawn on the left again"
  else
    echo "FAIL: scale $scale: fitted, inked shares left/right are $seen"
    failures=$((failures + 1))
  fi
  # "Обратить звучание" at its designed place.
  xdotool mousemove --window "$win" $((67 * scale)) $((131 * scale)) click 1
  if seen=$(wait_ink "$scale" right); then
    echo "ok: scale $scale: after the reverse the loud half is drawn on the right"
  else
    echo "FAIL: scale $scale: after the reverse, inked shares left/right are $seen"
    failures=$((failures + 1))
  fi
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "The waveform shows where the sound is loud."
