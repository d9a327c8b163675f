#!/usr/bin/env bash
# Times what a person waits for after a click on "Прослушать": from the click (a real one, from
# xdotool, on Xvfb with openbox) to the first sound sample at a sound server of the script's own
# (PulseAudio with a null sink, whose monitor parec records in pieces of 20 ms). The first play
# of a window just started and the later plays of the same window are timed apart.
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
cat >"$work/server.pa" <<'EOF'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=out format=s16le rate=44100 channels=2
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

# parec in the script's place, noting after each piece the bytes so far and when it came.
record() {  # CAPTURE TIMES
  exec python3 - "$@" <<'EOF'
import os, signal, subprocess, sys, time
out, times = sys.argv[1], sys.argv[2]
parec = subprocess.Popen(["parec", "--latency-msec=20", "--raw", "--format=s16le", "--rate=44100",
                          "--channels=2", "-d", "out.monitor"], stdout=subprocess.PIPE)
signal.signal(signal.SIGTERM, lambda *_: parec.terminate())
got = 0
with open(out, "wb") as o, open(times, "w") as t:
    while piece := os.read(parec.stdout.fileno(), 1 << 16):
        o.write(piece)
        got += len(piece)
        t.write(f"{got} {time.time():.6f}\n")
parec.wait()
EOF
}
# The seconds from each click to the first sample after it that is not silence.
waits() {  # CAPTURE TIMES CLICKS...
  python3 - "$@" <<'EOF'
import sys
capture, times = open(sys.argv[1], "rb").read(), [tuple(map(float, l.split())) for l in open(sys.argv[2])]
arrived = lambda byte: next(t for n, t in times if n > byte)
for click in map(float, sys.argv[3:]):
    # The first byte recorded after the click: the piece that came last before it is passed.
    start = max([int(n) for n, t in times if t <= click] or [0])
    loud = next((i for i in range(start, len(capture)) if capture[i]), None)
    print("%.3f" % (arrived(loud) - click) if loud is not None else "none")
EOF
}

first=() after=()
for run in $(seq "$runs"); do
  "$app" "$work/tone.wav" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  # With the file open the title names it first.
  win=$(main_window "$app_pid") || { echo "the window did not come up"; exit 1; }
  xdotool windowactivate --sync "$win" 2>/dev/null
  sleep 1
  record "$work/capture.raw" "$work/capture.times" &
  recorder=$!
  pids+=($recorder)
  sleep 0.5
  clicks=()
  for play in $(seq $((later + 1))); do
    xdotool mousemove --window "$win" 53 161
    clicks+=("$EPOCHREALTIME")
    xdotool click 1
    xdotool mousemove --window "$win" 150 60
    sleep 2.5  # the second's tone, and a moment after it
  done
  kill "$recorder"
  wait "$recorder" 2>/dev/null
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null
  mapfile -t w < <(waits "$work/capture.raw" "$work/capture.times" "${clicks[@]}")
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
echo "From a click on Play to the first sample at the server (parec's pieces are 20 ms):"
summary "first play" "${first[@]}"
summary "later plays" "${after[@]}"
