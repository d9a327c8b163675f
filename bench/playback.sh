#!/usr/bin/env bash
# Times what a person waits for after a click on "Прослушать": from the click (a real one, from
# xdotool, on Xvfb with openbox) to the first sound sample at a sound server of the script's own
# (PulseAudio with a pipe sink that runs on the system clock, as a sound card does, read as it
# writes: no recorder sets the sink's latency or adds its own). The first play of a window just
# started and the later plays of the same window are timed apart.
# bench/playback.sh [RUNS] [LATER]: RUNS windows (5), each played 1 + LATER (3) times.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" xvfb xauth openbox xdotool x11-utils python3 pulseaudio pulseaudio-utils
runs=${1:-5} later=${2:-3}
cmake -S . -B build/release -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=OFF >/dev/null
cmake --build build/release --target sonoflex >/dev/null
app=$PWD/build/release/app/sonoflex
. tests/XSession.sh
set +e
start_x
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf
unset PULSE_SERVER
cat >"$work/server.pa" <<EOF
load-module module-native-protocol-unix
load-module module-pipe-sink sink_name=out file=$work/out format=s16le rate=44100 channels=2 use_system_clock_for_timing=yes
set-default-sink out
EOF
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --file="$work/server.pa" \
  --log-target=file:"$work/pulse.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "the sound server did not start: $(cat "$work/pulse.log")"; exit 1; }

# A second of a tone that begins loud, 16-bit stereo at the sink's own rate.
python3 - "$work/tone.wav" <<'EOF'
import math, struct, sys
rate, frames = 44100, 44100
data = b"".join(struct.pack("<hh", v, v) for v in
                (int(12000 * math.cos(2 * math.pi * 440 * i / rate)) for i in range(frames)))
fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF

# Reads the pipe sink as it writes, noting for each piece when it came and whether it holds
# sound: "TIME 1" or "TIME 0".
read_pipe() {  # LOG
  exec python3 - "$work/out" "$1" <<'EOF'
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
with open(sys.argv[2], "w", buffering=1) as log:
    while piece := os.read(fd, 1 << 16):
        log.write("%.6f %d\n" % (time.time(), len(piece.strip(b"\0")) > 0))
EOF
}
# The seconds from each click to the first piece with sound after it.
waits() {  # LOG CLICKS...
  python3 - "$@" <<'EOF'
import sys
pieces = [(float(t), s == "1") for t, s in (l.split() for l in open(sys.argv[1]))]
for click in map(float, sys.argv[2:]):
    t = next((t for t, s in pieces if s and t > click), None)
    print("%.3f" % (t - click) if t is not None else "none")
EOF
}
read_pipe "$work/pipe.log" &
pids+=($!)

first=() after=()
for run in $(seq "$runs"); do
  "$app" "$work/tone.wav" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  # With the file open the title names it first.
  win=$(main_window "$app_pid") || { echo "the window did not come up"; exit 1; }
  xdotool windowactivate --sync "$win" 2>/dev/null
  # The play button is where the strip's frame puts it.
  find_layout || exit 1
  sleep 1.5
  clicks=()
  for play in $(seq $((later + 1))); do
    xdotool mousemove --window "$win" "${PLAY[@]}"
    clicks+=("$EPOCHREALTIME")
    xdotool click 1
    xdotool mousemove --window "$win" 150 60
    sleep 2.5  # the second's tone, and a moment after it
  done
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null
  mapfile -t w < <(waits "$work/pipe.log" "${clicks[@]}")
  echo "window $run: first play ${w[0]} s, later plays ${w[*]:1} s"
  first+=("${w[0]}")
  after+=("${w[@]:1}")
done

summary() {  # NAME VALUES...
  local name=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v name="$name" '
    { a[NR] = $1 } END { printf "%-12s median %.3f s, least %.3f s, most %.3f s (%d plays)\n",
      name, a[int((NR + 1) / 2)], a[1], a[NR], NR }'
}
echo "From a click on Play to the first sample at the server's output (the goal: 0.050 s at most):"
summary "first play" "${first[@]}"
summary "later plays" "${after[@]}"
