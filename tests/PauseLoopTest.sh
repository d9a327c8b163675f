#!/usr/bin/env bash
# Pause, resume and a looped passage as a person hears them: real clicks and keys in the window
# (Xvfb and openbox), a PulseAudio server of the test's own with a null sink whose monitor parec
# records, and the strip's cursor, selection and length read through AT-SPI, as a screen reader
# reads them, on a session bus of the test's own.
# PauseLoopTest.sh BUILD_DIR
set -uo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "$1")
app=$build/app/sonoflex
. "$here/XSession.sh"
require_tools import pulseaudio parec pactl python3 dbus-run-session /usr/libexec/at-spi-bus-launcher
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing "python3-pyatspi is not installed"
# The accessibility bus comes with a session bus, started here for this test alone: the script
# runs again inside one.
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
# Qt reports to the accessibility bus only when asked; a desktop asks through its settings. The
# window speaks its designed Russian, whatever the machine's language.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

cat >"$work/server.pa" <<'EOF'
load-module module-native-protocol-unix
load-module module-null-sink sink_name=out format=s16le rate=44100 channels=2
set-default-sink out
EOF
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --file="$work/server.pa" \
  --log-target=file:"$work/pulse.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 600); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "FAIL: the sound server did not start: $(cat "$work/pulse.log")"; exit 1; }

# A counting sound, 16-bit stereo at the sink's rate: frame i holds i in its two samples
# (left 1 + i % 30000, right -1 - i / 30000), so every frame is its own number and none is the
# sink's silence; a gap, a repeat or a skip shows in the recording frame for frame.
FRAMES=88200
make_count() {  # file frames
  python3 - "$1" "$2" <<'EOF'
import struct, sys
frames = int(sys.argv[2])
data = b"".join(struct.pack("<hh", 1 + i % 30000, -1 - i // 30000) for i in range(frames))
fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF
}
make_count "$work/count.wav" "$FRAMES"

# The recording as the sound's frames it holds, in the order they came: one line per run of
# frames that follow each other in the sound, silences between them or not, "FIRST END BEFORE
# HELD" ([FIRST, END), the frames of silence recorded just before it, and how many silences
# it holds), or "foreign AT" for a frame the sound does not hold.
runs() {  # capture
  python3 - "$1" <<'EOF'
import array, sys
raw = open(sys.argv[1], "rb").read()
samples = array.array("h", raw[: len(raw) // 4 * 4])
runs, silent = [], 0
for at in range(0, len(samples), 2):
    l, r = samples[at], samples[at + 1]
    if l == 0 and r == 0:
        silent += 1
        continue
    if not (1 <= l <= 30000 and r <= -1):
        print("foreign", at // 2)
        sys.exit()
    i = l - 1 + 30000 * (-1 - r)
    if runs and runs[-1][1] == i:
        runs[-1][1] = i + 1
        runs[-1][3] += silent > 0
    else:
        runs.append([i, i + 1, silent, 0])
    silent = 0
for run in runs:
    print(*run)
EOF
}
# The strip and the line under it through AT-SPI: "FRAMES CURSOR FIRST END|LINE" (FIRST and END
# of the selection, or "- -"), once the window is on the bus.
read_strip() {
  /usr/bin/python3 - "$app_pid" <<'EOF'
import re, sys, time
import pyatspi
pid = int(sys.argv[1])
end = time.time() + 20
while time.time() < end:
    try:
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != pid or not app.childCount:
                continue
            controls = {c.getRoleName(): c for c in app[0]}
            strip, line = controls["chart"].description, controls["label"]
            m = re.search(r"кадров: (\d+)\).*\(кадр (\d+)\)", strip)
            if not m:
                break
            s = re.search(r"\(кадры (\d+)–(\d+)\)", strip)
            text = line.description
            print(m[1], m[2], *(s.groups() if s else ("-", "-")), text, sep="|")
            sys.exit()
    except Exception:
        pass  # the window going on or off the bus meanwhile
    time.sleep(0.2)
sys.exit(1)
EOF
}

# The accessibility bus and its registry are up before the window asks for them.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' 2>"$work/bus.log" ||
  { echo "FAIL: no accessibility bus: $(cat "$work/bus.log")"; exit 1; }

app_pid= win= recorder=
start_app() {  # [sound]
  "$app" "${1:-$work/count.wav}" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  win=$(main_window "$app_pid") || { fail "the window did not come up"; return 1; }
  activate "$win" || { fail "the window did not become active"; return 1; }
  find_layout || return 1
  # Open once the strip says so to a screen reader.
  read_strip >/dev/null || { fail "the strip did not tell its sound"; return 1; }
}
stop_app() {
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}
cap=$work/capture.raw
start_recording() {
  rm -f "$cap"
  parec --latency-msec=20 --raw --format=s16le --rate=44100 --channels=2 -d out.monitor \
    >"$cap" 2>"$work/parec.log" &
  recorder=$!
  pids+=($recorder)
  local end=$((SECONDS + 20))
  until [ "$(stat -c %s "$cap" 2>/dev/null || echo 0)" -gt 0 ] || [ $SECONDS -ge $end ]; do sleep 0.05; done
}
stop_recording() {
  # What the server still holds for the recorder comes first.
  sleep 0.5
  kill "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
}
# Until the recording holds frames of the sound (none of which is silence), up to 5 s; looked
# for in what came last, at once, and not by reading the whole recording each time.
wait_sound() {
  local end=$((SECONDS + 5))
  until [ -n "$(tail -c 8192 "$cap" | tr -d '\000' | head -c 1)" ] || [ $SECONDS -ge $end ]; do
    sleep 0.02
  done
}
click() {  # PLAY from find_layout
  xdotool mousemove --window "$win" "$1" "$2" click 1
  xdotool mousemove --window "$win" 150 60  # off the buttons, which light up under the pointer
}

# The time the line under the strip gives a frame: its milliseconds cut.
time_of() {  # frame
  local ms=$(($1 * 1000 / 44100))
  printf '%d:%02d.%03d' $((ms / 60000)) $((ms / 1000 % 60)) $((ms % 1000))
}
# After a pause: the cursor and the line under the strip hold where the sound stopped, at the
# frame after the last one that arrived at the sink.
check_held() {
  local cursor line heard
  sleep 0.5
  IFS='|' read -r _ cursor _ _ line < <(read_strip)
  heard=$(runs "$cap" | tail -1 | cut -d' ' -f2)
  echo "  held at frame $cursor; frames up to $heard arrived"
  [ -n "$cursor" ] && [ "$cursor" = "$heard" ] ||
    { fail "the cursor is at frame $cursor, while frames up to $heard arrived"; return; }
  [[ $line == *" · Позиция $(time_of "$cursor")" ]] ||
    fail "at frame $cursor the line under the strip reads '$line'"
}

# Play, pause by a click on the button and play on by another; pause and play on by Ctrl+Space,
# which works anywhere in the window. The recording, its silences left out, is the sound from
# its first moments (a monitor misses a stream's first moments, up to the output's latency) to
# its last frame: one run, each frame once, held twice.
begin_case "pause and resume go on with the very next frame"
# Recording from before the window starts: a null sink that idles renders two seconds at a time,
# and a recorder that joins it then hears nothing until that block has passed.
start_recording
if start_app; then
  IFS='|' read -r frames cursor _ _ line < <(read_strip)
  [ "$frames" = "$FRAMES" ] && [ "$cursor" = 0 ] || fail "the strip tells $frames frames, cursor $cursor"
  # Russian groups digits with a no-break space.
  [ "$line" = "Длительность 0:02.000 · 44$(printf '\302\240')100 Гц, стерео, 16 бит" ] ||
    fail "the line under the strip reads '$line'"
  click "${PLAY[@]}"
  wait_sound
  sleep 0.3
  click "${PLAY[@]}"
  check_held
  click "${PLAY[@]}"
  sleep 0.4
  xdotool key ctrl+space
  check_held
  xdotool key ctrl+space
  sleep 1.5  # to the end
  stop_recording
  mapfile -t got < <(runs "$cap")
  printf '  recorded (first, end, silence before, silences in it): %s\n' "${got[*]}"
  if [ "${#got[@]}" -ne 1 ]; then
    fail "the sound arrived in ${#got[@]} pieces, not one: ${got[*]}"
  else
    read -r first end _ held <<<"${got[0]}"
    [ "$first" -le $((FRAMES / 20)) ] && [ "$end" -eq "$FRAMES" ] ||
      fail "frames $first to $end arrived, not the sound to its end"
    [ "$held" -eq 2 ] || fail "the sound was held $held times, not twice"
  fi
  stop_app
fi
end_case

# A passage dragged in the strip, repeated by L and played by Space in the strip: every turn
# after the first (which the monitor may miss the start of) is the passage whole, right after
# the one before, until Space stops it.
begin_case "a looped passage arrives whole each turn"
start_recording
if start_app; then
  read -r w _ < <(xdotool getwindowgeometry "$win" | awk '/Geometry/ { sub("x", " ", $2); print $2 }')
  y=$(((STRIP[1] + STRIP[3]) / 2))
  xdotool mousemove --window "$win" $((w * 3 / 10)) $y mousedown 1
  for x in 10 20 30 40 45; do xdotool mousemove --window "$win" $((w * (30 + x / 3) / 100)) $y; sleep 0.05; done
  xdotool mousemove --window "$win" $((w * 45 / 100)) $y mouseup 1
  sleep 0.3
  IFS='|' read -r _ cursor from to line < <(read_strip)
  echo "  selected frames $from to $to"
  if [ "$from" = - ] || [ "$cursor" != "$from" ] || [ $((to - from)) -lt 4410 ]; then
    fail "the drag selected '$from' to '$to', cursor $cursor"
  else
    [[ $line == *" · Выделено $(time_of "$from")–$(time_of "$to")" ]] ||
      fail "the line under the strip reads '$line'"
    xdotool key l space
    wait_sound
    sleep 1.6
    xdotool key space
    stop_recording
    mapfile -t got < <(runs "$cap")
    printf '  recorded (first, end, silence before, silences in it): %s\n' "${got[*]}"
    turns=0
    for i in "${!got[@]}"; do
      read -r first end before held <<<"${got[$i]}"
      if [ "$first" = foreign ]; then fail "a frame not of the sound arrived"; break; fi
      [ "$held" -eq 0 ] || fail "turn $i was held"
      if [ "$i" -eq 0 ]; then
        [ "$first" -ge "$from" ] && [ "$first" -le $((from + 4410)) ] && [ "$end" -eq "$to" ] ||
          fail "the first turn is frames $first to $end"
      elif [ "$i" -eq $((${#got[@]} - 1)) ]; then
        [ "$before" -eq 0 ] && [ "$first" -eq "$from" ] && [ "$end" -le "$to" ] ||
          fail "the last turn is frames $first to $end after $before of silence"
      else
        [ "$before" -eq 0 ] && [ "$first" -eq "$from" ] && [ "$end" -eq "$to" ] ||
          fail "turn $i is frames $first to $end after $before of silence"
        turns=$((turns + 1))
      fi
    done
    [ "$turns" -ge 2 ] || fail "$turns whole turns arrived, not 2 or more"
  fi
  stop_app
fi
end_case

# The window kept busy while it plays: a screenshot of the whole screen (import grabs the X
# server, so the window's calls to it wait), and a resize, which lays out and paints the window
# anew, twice each. What the window does is not heard: the recording is the sound in one run,
# with no silence in it.
begin_case "a busy window is not heard"
make_count "$work/count6.wav" $((6 * 44100))
start_recording
if start_app "$work/count6.wav"; then
  read -r w h < <(xdotool getwindowgeometry "$win" | awk '/Geometry/ { sub("x", " ", $2); print $2 }')
  click "${PLAY[@]}"
  wait_sound
  for size in "$((w + 300)) $((h + 200))" "$w $h"; do
    sleep 0.3
    import -window root "$work/shot.png"
    sleep 0.3
    xdotool windowsize --sync "$win" $size 2>/dev/null
  done
  sleep 5  # to the end
  stop_recording
  mapfile -t got < <(runs "$cap")
  printf '  recorded (first, end, silence before, silences in it): %s\n' "${got[*]}"
  if [ "${#got[@]}" -ne 1 ]; then
    fail "the sound arrived in ${#got[@]} pieces, not one: ${got[*]}"
  else
    read -r first end _ held <<<"${got[0]}"
    [ "$first" -le $((FRAMES / 20)) ] && [ "$end" -eq $((6 * 44100)) ] ||
      fail "frames $first to $end arrived, not the sound to its end"
    [ "$held" -eq 0 ] || fail "the sound fell silent $held times"
  fi
  stop_app
fi
end_case

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All pause and loop cases passed."
