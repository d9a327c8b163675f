#!/usr/bin/env bash
# Plays sounds in the real window, clicked as a person clicks, through a PulseAudio server of the
# test's own into null sinks whose monitors parec records, and checks that the samples arrive as
# the window holds them; then the window with no sound server at all.
# PlaybackTest.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
app=$build/app/sonoflex
cli=$build/cli/sonoflex-cli
window_tests=$build/tests/window_tests
. "$(dirname "$(realpath "$0")")/XSession.sh"
require_tools import compare pulseaudio parec pactl python3
# The sound server's socket and cookie go in the session's runtime folder, out of reach of the
# machine's own server.
start_x
# No client may start a server of its own behind the test's back.
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf
unset PULSE_SERVER


# A sound that is nowhere silent and never repeats itself: a rising tone under noise. Integer
# samples, or with "float" IEEE floats (format tag 3, in the same 44-byte layout).
make_sound() {  # file bits channels rate seconds [float]
  python3 - "$@" <<'EOF'
import math, random, struct, sys
path, bits, channels, rate, seconds = sys.argv[1], *map(int, sys.argv[2:5]), float(sys.argv[5])
floating = sys.argv[6:] == ["float"]
random.seed(bits)
width, top = (bits + 7) // 8, (1 << (bits - 1)) - 1
data = bytearray()
for i in range(int(rate * seconds)):
    t = i / rate
    for c in range(channels):
        v = 0.6 * math.sin(2 * math.pi * (200 + 300 * t + 150 * c) * t) + 0.3 * (random.random() - 0.5)
        if floating:
            data += struct.pack("<f" if bits == 32 else "<d", v)
            continue
        s = int(v * top) + (128 if bits == 8 else 0)
        data += (s % (1 << 8 * width)).to_bytes(width, "little")
fmt = struct.pack("<HHIIHH", 3 if floating else 1, channels, rate, rate * channels * width,
                  channels * width, bits)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(path, "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF
}
# The longest run of the sound's frames, as the server is to get them (3-byte samples widened to
# 4, 64-bit floats rounded to 32), that the capture holds contiguously and exactly, and the
# capture's byte just after it:
# "FIRST FRAMES OF_FRAMES END_BYTE".
longest_run() {  # sound capture
  python3 - "$@" <<'EOF'
import struct, sys
wave = open(sys.argv[1], "rb").read()
channels, bits = struct.unpack_from("<H", wave, 22)[0], struct.unpack_from("<H", wave, 34)[0]
data = wave[44:]
width = (bits + 7) // 8
if width == 3:
    data = b"".join(b"\0" + data[i:i + 3] for i in range(0, len(data), 3))
    width = 4
if struct.unpack_from("<H", wave, 20)[0] == 3 and width == 8:
    data = b"".join(struct.pack("<f", v) for (v,) in struct.iter_unpack("<d", data))
    width = 4
frame, capture = channels * width, open(sys.argv[2], "rb").read()
frames = len(data) // frame
at = lambda b, f: b[f * frame:(f + 1) * frame]
best, shifts = (0, 0, 0), set()
# Each of 100 short pieces of the sound is looked for in the capture; a piece found there is
# grown frame by frame both ways for as long as the two agree.
for f in range(0, frames - 32, max(1, frames // 100)):
    p = capture.find(data[f * frame:(f + 32) * frame])
    if p < 0 or (p - f * frame) % frame or p - f * frame in shifts:
        continue
    shift = p - f * frame
    shifts.add(shift)
    first, end = f, f + 32
    while first > 0 and shift + (first - 1) * frame >= 0 and \
            capture[shift + (first - 1) * frame:shift + first * frame] == at(data, first - 1):
        first -= 1
    while end < frames and capture[shift + end * frame:shift + (end + 1) * frame] == at(data, end):
        end += 1
    if end - first > best[1]:
        best = (first, end - first, shift + end * frame)
print(best[0], best[1], frames, best[2])
EOF
}

# Records with parec, and notes after each piece the bytes so far and the time it came (in
# place of the shell, so that its process id is the recorder's):
# record CAPTURE TIMES PAREC_ARGUMENTS...
record() {
  exec python3 - "$@" <<'EOF'
import os, signal, subprocess, sys, time
out, times, args = sys.argv[1], sys.argv[2], sys.argv[3:]
parec = subprocess.Popen(["parec"] + args, stdout=subprocess.PIPE)
signal.signal(signal.SIGTERM, lambda *_: parec.terminate())
got = 0
with open(out, "wb") as o, open(times, "w") as t:
    while piece := os.read(parec.stdout.fileno(), 1 << 16):
        o.write(piece)
        o.flush()
        got += len(piece)
        t.write(f"{got} {time.time():.6f}\n")
parec.wait()
EOF
}

app_pid= win=
start_app() {  # file
  "$app" "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  win=$(main_window "$app_pid") || { fail "the window did not come up"; stop_app; return 1; }
  activate "$win" || { fail "the window did not become active"; stop_app; return 1; }
  find_layout || { stop_app; return 1; }
  # The file opens once the window is up: its waveform tells that it is open.
  local end=$((SECONDS + 30))
  until shows_sound; do
    [ $SECONDS -lt $end ] || { fail "the sound was not opened"; stop_app; return 1; }
    sleep 0.05
  done
}
stop_app() {
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}
click() {
  xdotool mousemove --window "$win" "$1" "$2" click 1
  xdotool mousemove --window "$win" 150 60  # off the buttons, which light up under the pointer
}
REVERSE=(67 131) SAVE=(243 15)  # PLAY from find_layout
# The waveform strip inside its frame, as pixels: one colour while it shows no sound.
strip() {
  local w=$((STRIP[2] - STRIP[0] - 3)) h=$((STRIP[3] - STRIP[1] - 3))
  import -window "$win" -crop "${w}x${h}+$((STRIP[0] + 2))+$((STRIP[1] + 2))" +repage "$@" 2>/dev/null
}
shows_sound() {
  [ "$(strip -format %k info:)" -gt 1 ] 2>/dev/null
}
# The play button's caption, as pixels: equal for equal texts, whatever the focus and the
# pointer do to the button's face around it.
caption() {  # picture file
  import -window "$win" -crop "66x12+20+$((PLAY_TOP + 5))" +repage "$1"
}
same_caption() {  # picture picture
  [ "$(compare -fuzz 25% -metric AE "$1" "$2" null: 2>&1)" = 0 ]
}
greyed() {  # left top width height: the darkest grey of the face, 0 black .. 1 white
  awk -v d="$(import -window "$win" -crop "$3x$4+$1+$2" +repage -colorspace gray \
    -format '%[fx:minima]' info: 2>/dev/null)" 'BEGIN { exit !(d != "" && d > 0.5) }'
}
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
# Waits until the capture holds more than silence, up to 5 s.
wait_arrival() {  # capture silence-byte
  for _ in $(seq 50); do
    [ "$(size "$1")" -gt 0 ] && [ -n "$(tr -d "$2" <"$1" | head -c 1)" ] && return 0
    sleep 0.1
  done
  return 1
}

# The server as a person's desktop runs one, with no modules but ours: the protocol the
# clients speak and one null sink per sound format. pulseaudio warns when run as root (as CI
# runs) and goes on. Qt takes the default output once, when the window starts. Six channels are
# 5.1 in WAVE's order, as Qt gives them; the server's own order for six differs, and its remix
# would mix them up.
SURROUND=front-left,front-right,front-center,lfe,rear-left,rear-right
cat >"$work/server.pa" <<EOF
load-module module-native-protocol-unix
load-module module-null-sink sink_name=s16 format=s16le rate=44100 channels=2
load-module module-null-sink sink_name=s32 format=s32le rate=48000 channels=2
load-module module-null-sink sink_name=u8 format=u8 rate=22050 channels=1
load-module module-null-sink sink_name=s16x6 format=s16le rate=48000 channels=6 channel_map=$SURROUND
load-module module-null-sink sink_name=s16m8k format=s16le rate=8000 channels=1
load-module module-null-sink sink_name=f32 format=float32le rate=32000 channels=2
EOF
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --file="$work/server.pa" \
  --log-target=file:"$work/pulse.log" >/dev/null 2>&1 &
server=$!
pids+=($server)
for _ in $(seq 600); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "FAIL: the sound server did not start: $(cat "$work/pulse.log")"; exit 1; }

make_sound "$work/s16.wav" 16 2 44100 2
make_sound "$work/s24.wav" 24 2 48000 1.5
make_sound "$work/u8.wav" 8 1 22050 1.5
make_sound "$work/s16x6.wav" 16 6 48000 4.4
make_sound "$work/s16m8k.wav" 16 1 8000 4.4
make_sound "$work/f32.wav" 32 2 32000 1.5 float
make_sound "$work/f64.wav" 64 2 32000 1.5 float

# name | sound | sink and the capture's format | how playback starts and ends
# "end" records as a person's output plays: the server hands the recording on in pieces of two
# seconds, so that the sink plays with the latency the stream asks for, and a stream that closes
# before its last frames are played takes them back from the piece not yet handed on. The other
# cases record in pieces of 20 ms, which tell when each frame came.
cases=(
  "16-bit stereo plays to its end|s16.wav|s16 s16le 44100 2|play"
  "24-bit stereo arrives widened to 32 bits|s24.wav|s32 s32le 48000 2|play"
  "8-bit mono plays as it is|u8.wav|u8 u8 22050 1|play"
  "6-channel 48 kHz plays as it is|s16x6.wav|s16x6 s16le 48000 6|play"
  "8 kHz mono plays as it is|s16m8k.wav|s16m8k s16le 8000 1|play"
  "32-bit float stereo plays as it is|f32.wav|f32 float32le 32000 2|play"
  "64-bit float stereo arrives as 32-bit floats|f64.wav|f32 float32le 32000 2|play"
  "6-channel 48 kHz plays to its last frame|s16x6.wav|s16x6 s16le 48000 6|end"
  "8 kHz mono plays to its last frame|s16m8k.wav|s16m8k s16le 8000 1|end"
  "8 kHz mono plays to its last frame again|s16m8k.wav|s16m8k s16le 8000 1|end"
  "stop ends playback early|s16.wav|s16 s16le 44100 2|stop"
  "a click in the strip plays from there|s16.wav|s16 s16le 44100 2|strip"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name sound capture how <<<"$c"
  read -r sink format rate channels <<<"$capture"
  begin_case "$name"
  pactl set-default-sink "$sink"
  cap=$work/capture.raw
  rm -f "$cap" "$cap.times"
  parec_args=(--raw --format="$format" --rate="$rate" --channels="$channels" -d "$sink.monitor")
  [ "$channels" = 6 ] && parec_args+=(--channel-map="$SURROUND")
  if [ "$how" = end ]; then
    parec --latency-msec=2000 "${parec_args[@]}" >"$cap" 2>"$work/parec.log" &
  else
    record "$cap" "$cap.times" --latency-msec=20 "${parec_args[@]}" 2>"$work/parec.log" &
  fi
  recorder=$!
  pids+=($recorder)
  # Recording once the first piece has come (the sink's silence): a stream the server lists
  # may still be the last case's, going. The recorder comes before the window: a recorder that
  # joins a sink already playing gets its pieces late.
  end=$((SECONDS + 20))
  until [ "$(size "$cap")" -gt 0 ] || [ $SECONDS -ge $end ]; do sleep 0.05; done
  [ "$(size "$cap")" -gt 0 ] || fail "the recorder did not record"
  if ! start_app "$work/$sound"; then
    kill "$recorder" 2>/dev/null
    wait "$recorder" 2>/dev/null
    end_case
    continue
  fi
  caption "$work/idle.png"
  from=0
  if [ "$how" = strip ]; then
    strip=$((STRIP[2] - STRIP[0] + 1))
    # A fifth in: the button is looked at while what is left plays.
    x=$((strip / 5))
    click $((STRIP[0] + x)) $(((STRIP[1] + STRIP[3]) / 2))
    from=$(python3 -c "import struct, sys; w = open(sys.argv[1], 'rb').read(44); print(int($x / $strip * (struct.unpack_from('<I', w, 4)[0] - 36) // struct.unpack_from('<H', w, 32)[0]))" "$work/$sound")
  else
    click "${PLAY[@]}"
  fi
  # Looked at first, and from the click on, before the sound's short end can come on a busy
  # machine.
  end=$((SECONDS + 10))
  while caption "$work/playing.png" && same_caption "$work/idle.png" "$work/playing.png" &&
    [ $SECONDS -lt $end ]; do sleep 0.02; done
  same_caption "$work/idle.png" "$work/playing.png" && fail "the button does not read \"Остановить\" while it plays"
  silence='\000'
  [ "$format" = u8 ] && silence='\200'
  if [ "$how" != end ]; then
    wait_arrival "$cap" "$silence" || fail "nothing arrived at the sound server"
  fi
  [ -n "${SHOTS:-}" ] && import -window root "$SHOTS/playing-$how.png"
  if [ "$how" = stop ]; then
    sleep 0.3
    click "${PLAY[@]}"
  fi
  # Back to "Прослушать" once the server has played the last frame: the time of the last look
  # that still saw "Остановить", taken before the look, is a time it certainly read so.
  still=
  for _ in $(seq 200); do
    now=$EPOCHREALTIME
    caption "$work/now.png"
    same_caption "$work/idle.png" "$work/now.png" && break
    still=$now
    sleep 0.02
  done
  same_caption "$work/idle.png" "$work/now.png" || fail "the button does not read \"Прослушать\" again"
  # What the server still holds for the recorder: a sound played to its end has reached the
  # capture once its last frame is there; an early stop has no such end to wait for.
  if [ "$how" = stop ]; then
    sleep 0.5
  else
    end=$((SECONDS + 10))
    while read -r first frames total end_byte < <(longest_run "$work/$sound" "$cap") &&
      [ $((first + frames)) -lt "$total" ] && [ $SECONDS -lt $end ]; do sleep 0.3; done
  fi
  kill "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
  read -r first frames total end_byte < <(longest_run "$work/$sound" "$cap")
  ends=$((first + frames))
  echo "  frames $first to $ends of $total arrived exactly"
  if [ "$how" = play ] || [ "$how" = strip ] && [ -n "$still" ] && [ "$ends" -eq "$total" ]; then
    late=$(awk -v still="$still" -v at="$end_byte" \
      '$1 >= at { printf "%.3f", still - $2; exit }' "$cap.times")
    echo "  the button read \"Остановить\" ${late} s after the last frame arrived"
    awk -v l="$late" 'BEGIN { exit !(l != "" && l <= 0.2) }' ||
      fail "the button read \"Остановить\" $late s after the last frame arrived"
  fi
  case $how in
    play | end)
      # A recording of the monitor misses the first moments of a stream, up to the output's
      # latency, whatever it plays; from there on, every frame.
      [ "$first" -le $((total / 20)) ] && [ "$ends" -eq "$total" ] && [ "$frames" -ge $((total * 9 / 10)) ] ||
        fail "frames $first to $ends of $total arrived as they are held"
      ;;
    stop)
      [ "$first" -le $((total / 20)) ] && [ "$frames" -gt 0 ] && [ "$ends" -le $((total / 2)) ] ||
        fail "frames $first to $ends of $total arrived, not the start alone"
      ;;
    strip)
      # The clicked column spans a pixel's frames, and the strip's frame takes one of its pixels.
      [ "$first" -ge $((from - 2 * total / strip)) ] && [ "$first" -le $((from + total / 20)) ] &&
        [ "$ends" -eq "$total" ] ||
        fail "frames $first to $ends of $total arrived, not from the clicked frame $from to the end"
      ;;
  esac
  stop_app
  end_case
done

# The refusals, as Qt's own check of the formats gives them beside a real server.
begin_case "formats the server cannot take are refused by name"
SONOFLEX_SOUND_SERVER=1 QT_QPA_PLATFORM=offscreen "$window_tests" playbackTellsWhyItCannotPlay \
  >"$work/qtest.log" 2>&1 || fail "$(cat "$work/qtest.log")"
end_case

kill "$server" 2>/dev/null
wait "$server" 2>/dev/null

begin_case "without a sound server the button is greyed and the window works"
export PULSE_SERVER=unix:$work/no-sound-server
if start_app "$work/s16.wav"; then
  greyed 5 "$PLAY_TOP" 96 22 || fail "the play button takes presses"
  xdotool mousemove --window "$win" "${PLAY[@]}"
  end=$((SECONDS + 10))
  until [ "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -cvx "$win")" -ge 1 ] ||
    [ $SECONDS -ge $end ]; do sleep 0.1; done
  [ -n "${SHOTS:-}" ] && import -window root "$SHOTS/no-server.png"
  [ "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -cvx "$win")" -ge 1 ] ||
    fail "no tooltip says why"
  # The reverse has run once the strip has changed: a save pressed while it runs is dropped.
  # The tooltip goes first, so that the strip is seen as the window paints it.
  xdotool mousemove --window "$win" 150 60
  end=$((SECONDS + 10))
  until [ "$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -cvx "$win")" -eq 0 ] ||
    [ $SECONDS -ge $end ]; do sleep 0.1; done
  before=$(strip_shot)
  click "${REVERSE[@]}"
  end=$((SECONDS + 20))
  while shot=$(strip_shot); [ "$shot" = "$before" ] || [ "$shot" = unpainted ]; do
    [ $SECONDS -lt $end ] || { fail "the reverse changed nothing in the waveform"; break; }
    sleep 0.05
  done
  end=$((SECONDS + 20))
  until ! greyed 5 120 124 22 || [ $SECONDS -ge $end ]; do sleep 0.05; done
  click "${SAVE[@]}"
  end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    active=$(xdotool getactivewindow 2>/dev/null)
    [ -n "$active" ] && [ "$active" != "$win" ] && break
    sleep 0.05
  done
  xdotool type --delay 25 "$work/reversed.wav"
  xdotool key Return
  # The save puts the whole file in its place at once.
  end=$((SECONDS + 20))
  until [ "$(size "$work/reversed.wav")" -gt 0 ] || [ $SECONDS -ge $end ]; do sleep 0.1; done
  cmp -s "$work/reversed.wav" <("$cli" "$work/s16.wav" - reverse) || fail "the saved sound is not the reversed one"
  stop_app
fi
end_case

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All playback cases passed."
