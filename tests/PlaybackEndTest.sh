#!/usr/bin/env bash
# When playback ends, as a person sees it: "Прослушать" comes back within 50 ms of the moment
# the sound server plays the last frame, on the first play of a window and on the later ones,
# in four formats. The button is pressed through its accessible action and its name read
# through AT-SPI every 10 ms, as a screen reader reads it, on a session bus of the test's own.
# Two sinks of a PulseAudio server of the test's own, each running on the system clock as a
# sound card does: a pipe sink, read as it writes, where the last frame's arrival is the
# reference; and a null sink with no recorder (a recorder sets the sink's latency itself),
# where the reference is the press, the sound's length and the start latency measured at the
# pipe sink in the same format.
# PlaybackEndTest.sh BUILD_DIR
set -uo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "$1")
app=$build/app/sonoflex
. "$here/XSession.sh"
require_tools pulseaudio pactl python3 dbus-run-session /usr/libexec/at-spi-bus-launcher
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing "python3-pyatspi is not installed"
if [ -z "${SONOFLEX_OWN_BUS:-}" ]; then
  trap - EXIT
  rm -rf "$work"
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  exec env SONOFLEX_OWN_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
start_x
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf
unset PULSE_SERVER
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

# name | bits channels rate | the sinks' format (24-bit samples reach the server widened to 32)
SURROUND=front-left,front-right,front-center,lfe,rear-left,rear-right
formats=(
  "u8m8k|8 1 8000|format=u8 rate=8000 channels=1"
  "s16m8k|16 1 8000|format=s16le rate=8000 channels=1"
  "s16st|16 2 44100|format=s16le rate=44100 channels=2"
  "s24x6|24 6 48000|format=s32le rate=48000 channels=6 channel_map=$SURROUND"
)
SECONDS_LONG=1.5
{
  echo "load-module module-native-protocol-unix"
  for f in "${formats[@]}"; do
    IFS='|' read -r name _ sink_format <<<"$f"
    echo "load-module module-null-sink sink_name=null_$name $sink_format"
    echo "load-module module-pipe-sink sink_name=pipe_$name file=$work/pipe_$name $sink_format use_system_clock_for_timing=yes"
  done
} >"$work/server.pa"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --file="$work/server.pa" \
  --log-target=file:"$work/pulse.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "FAIL: the sound server did not start: $(cat "$work/pulse.log")"; exit 1; }
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' 2>"$work/bus.log" ||
  { echo "FAIL: no accessibility bus: $(cat "$work/bus.log")"; exit 1; }

# A sound none of whose frames is the sink's silence, so that its first and last frames show.
make_sound() {  # file bits channels rate seconds
  python3 - "$@" <<'EOF'
import struct, sys
path, bits, channels, rate, seconds = sys.argv[1], *map(int, sys.argv[2:5]), float(sys.argv[5])
width = bits // 8
data = bytearray()
for i in range(int(rate * seconds)):
    v = 168 + i % 80 if bits == 8 else (1000 + i % 20000) << (bits - 16)
    data += v.to_bytes(width, "little", signed=bits > 8) * channels
fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * width, channels * width, bits)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(path, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF
}

# Reads a pipe sink as it writes, noting for each piece its time and whether it holds sound:
# "TIME 1" or "TIME 0". Silence is zero bytes, or 0x80 for 8-bit samples.
read_pipe() {  # fifo log silence-byte
  exec python3 - "$@" <<'EOF'
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDONLY)
silence = bytes([int(sys.argv[3])])
with open(sys.argv[2], "w", buffering=1) as log:
    while piece := os.read(fd, 1 << 16):
        log.write("%.6f %d\n" % (time.time(), len(piece.strip(silence)) > 0))
EOF
}
for f in "${formats[@]}"; do
  IFS='|' read -r name shape _ <<<"$f"
  read -r bits channels rate <<<"$shape"
  make_sound "$work/$name.wav" "$bits" "$channels" "$rate" "$SECONDS_LONG"
  silence=0
  [ "$bits" = 8 ] && silence=128
  read_pipe "$work/pipe_$name" "$work/pipe_$name.log" "$silence" &
  pids+=($!)
done

# Presses the play button three times through its action, a second after each end, and polls
# its name every 10 ms: "PRESS STOP_SEEN BACK" a line, the times of the press, of the first
# "Остановить" and of the first "Прослушать" after it (the look's own time, before the name
# is read).
drive() {  # pid
  /usr/bin/python3 - "$1" <<'EOF'
import sys, time
import pyatspi
pid = int(sys.argv[1])

def button():
    end = time.time() + 30
    while time.time() < end:
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is None or app.get_process_id() != pid or not app.childCount:
                    continue
                stack = [app[0]]
                while stack:
                    node = stack.pop()
                    if node.getRoleName() == "push button" and node.name == "Прослушать":
                        return node
                    stack.extend(c for c in node if c is not None)
        except Exception:
            pass  # the window going on or off the bus meanwhile
        time.sleep(0.2)
    sys.exit("no play button")

play = button()
# An output that has been idle takes a new stream only once the long buffer it ran with alone
# is played (a null sink's is two seconds): the window's stream, opened with the sound, has
# been taken by then, as it has by the time a person presses play.
time.sleep(2.5)
for _ in range(3):
    press = time.time()
    play.queryAction().doAction(0)
    seen = back = None
    end = press + 15
    while time.time() < end and back is None:
        now = time.time()
        name = play.name
        if seen is None and name == "Остановить":
            seen = now
        elif seen is not None and name == "Прослушать":
            back = now
        time.sleep(0.01)
    print(press, seen or 0, back or 0, flush=True)
    time.sleep(1)
EOF
}

# The figures of each play against the reference: for a pipe sink, the arrival of the first and
# the last piece with sound after the press; for a null sink, the press, the length and the pipe
# sink's start latency. Prints a line a play and exits 1 when one is off by more than 50 ms.
judge() {  # kind plays-file pipe-log length start-latency
  python3 - "$@" <<'EOF'
import sys
kind, plays, log, length, start = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), sys.argv[5]
pieces = [(float(t), s == "1") for t, s in (l.split() for l in open(log))] if kind == "pipe" else []
rows = [tuple(map(float, l.split())) for l in open(plays)]
bad, starts = 0, []
for n, (press, seen, back) in enumerate(rows):
    if not seen or not back:
        print(f"  play {n + 1}: the button read {'Прослушать' if not seen else 'Остановить'} for 15 s")
        bad += 1
        continue
    if kind == "pipe":
        after = [t for t, s in pieces if s and t > press and (n + 1 == len(rows) or t < rows[n + 1][0])]
        if not after:
            print(f"  play {n + 1}: no sound arrived")
            bad += 1
            continue
        first, last = after[0], after[-1]
        starts.append(first - press)
    else:
        first, last = press + float(start), press + float(start) + length
    late = back - last
    print(f"  play {n + 1}: started {1000 * (first - press):.0f} ms after the press, the button back "
          f"{1000 * late:+.0f} ms from the last frame")
    bad += abs(late) > 0.05
starts.sort()
print("start", starts[len(starts) // 2] if starts else 0)
sys.exit(bad > 0)
EOF
}

for f in "${formats[@]}"; do
  IFS='|' read -r name shape _ <<<"$f"
  start=0
  for kind in pipe null; do
    begin_case "$name at a $kind sink: the button comes back as the last frame is played"
    pactl set-default-sink "${kind}_$name"
    "$app" "$work/$name.wav" >"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    if drive "$app_pid" >"$work/plays" 2>"$work/drive.log"; then
      judge "$kind" "$work/plays" "$work/pipe_$name.log" "$SECONDS_LONG" "$start" >"$work/judged"
      ok=$?
      grep -v '^start' "$work/judged"
      [ "$kind" = pipe ] && start=$(awk '/^start/ { print $2 }' "$work/judged")
      [ "$ok" -eq 0 ] || fail "the button came back more than 50 ms from the last frame"
    else
      fail "the plays could not be made: $(cat "$work/drive.log")"
    fi
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    end_case
  done
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All cases of playback's end passed."
