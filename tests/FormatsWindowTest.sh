#!/usr/bin/env bash
# The new formats in the real window, by real keys and clicks: a FLAC and an MP3 opened through
# the open dialog by a typed path, slowed down by a click on the button, played into a sound
# server of the test's own, and saved as Ogg Vorbis by typing "x.ogg"; the saved file must be
# what the batch program writes for the same job. The controls are found by their accessible
# names and the dialogs by Ctrl+O and Ctrl+S, never by where they sit in the window.
# FormatsWindowTest.sh BUILD_DIR
set -uo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/OwnBus.sh"
own_session_bus "$@"
build=$(realpath "$1")
app=$build/app/sonoflex
cli=$build/cli/sonoflex-cli
. "$here/XSession.sh"
require_tools flac lame ffmpeg ffprobe sox pulseaudio parec pactl python3 /usr/libexec/at-spi-bus-launcher
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing "python3-pyatspi is not installed"
start_x
# Qt reports to the accessibility bus only when asked; a desktop asks through its settings.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
accessibility_bus_up
# Russian, the window's own language when the user names neither.
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

# A sound server with one null sink, the default output, whose monitor parec records.
printf 'autospawn = no\n' >"$work/client.conf"
export PULSE_CLIENTCONFIG=$work/client.conf
unset PULSE_SERVER
cat >"$work/server.pa" <<EOF
load-module module-native-protocol-unix
load-module module-null-sink sink_name=out format=s16le rate=44100 channels=2
set-default-sink out
EOF
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --file="$work/server.pa" \
  --log-target=file:"$work/pulse.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 600); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "FAIL: the sound server did not start: $(cat "$work/pulse.log")"; exit 1; }

# Three seconds of two tones under noise, tagged with a Cyrillic title, as FLAC and as MP3,
# each in a folder of its own, where the save dialog then starts.
mkdir -p "$work/flac" "$work/mp3"
sox -n -r 44100 -c 2 -b 16 "$work/source.wav" synth 3 sine 300 sine 520 synth 3 pinknoise mix gain -6
flac -s -f --tag=TITLE=Проба "$work/source.wav" -o "$work/flac/in.flac"
lame --quiet --tt Проба "$work/source.wav" "$work/mp3/in.mp3"

app_pid=
start_app() {
  "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  win=$(main_window "$app_pid") || { fail "the window did not come up"; return 1; }
  activate "$win" || { fail "the window did not become active"; return 1; }
}
stop_app() {
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}
status_is() {
  /usr/bin/python3 "$here/AccessibleControl.py" "$app_pid" status "$1" 2>"$work/seen" ||
    { fail "the status line did not read '$1' ($(cat "$work/seen"))"; return 1; }
}
press() {  # a click in the middle of the control of that accessible name
  local at
  at=$(/usr/bin/python3 "$here/AccessibleControl.py" "$app_pid" center "$1" 2>"$work/seen") ||
    { fail "no control '$1' ($(cat "$work/seen"))"; return 1; }
  # shellcheck disable=SC2086 # "X Y"
  xdotool mousemove $at click 1
}
wait_dialog() {
  local a end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    a=$(xdotool getactivewindow 2>/dev/null)
    [ -n "$a" ] && [ "$a" != "$win" ] && return 0
    sleep 0.05
  done
  fail "no dialog came up"
  return 1
}
wait_file() {  # there, and its size stays put
  local last=-1 size end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    if [ -f "$1" ]; then
      size=$(stat -c %s "$1")
      [ "$size" = "$last" ] && return 0
      last=$size
    fi
    sleep 0.1
  done
  fail "$1 was not written"
  return 1
}
# Ogg pages with the stream's serial number and the checksums over it cleared: libsndfile draws
# a new serial for each file, and the rest of an encoding of the same samples is the same.
same_pages() {
  python3 - "$1" "$2" <<'EOF'
import sys
def pages(path):
    data, out, i = open(path, "rb").read(), [], 0
    while i < len(data):
        if data[i:i + 4] != b"OggS" or i + 27 > len(data):
            sys.exit(f"{path}: no Ogg page at byte {i}")
        n = data[i + 26]
        size = 27 + n + sum(data[i + 27:i + 27 + n])
        page = bytearray(data[i:i + size])
        page[14:18] = page[22:26] = bytes(4)
        out.append(bytes(page))
        i += size
    return out
a, b = pages(sys.argv[1]), pages(sys.argv[2])
if a != b:
    sys.exit(f"{len(a)} and {len(b)} pages, first differing: "
             f"{next((k for k, (p, q) in enumerate(zip(a, b)) if p != q), min(len(a), len(b)))}")
EOF
}

for kind in flac mp3; do
  input=$work/$kind/in.$kind saved=$work/$kind/x.ogg
  begin_case "$kind: open, slow down, play, save as x.ogg"
  start_app || { stop_app; continue; }
  xdotool key ctrl+o
  wait_dialog || { stop_app; continue; }
  xdotool type --delay 25 "$input" && xdotool key Return
  status_is "Исходный файл открыт" || { stop_app; continue; }
  press "Замедлить звучание в " && status_is "Замедление звучания выполнено" || { stop_app; continue; }

  rm -f "$work/capture"
  parec -d out.monitor --format=s16le --rate=44100 --channels=2 --raw >"$work/capture" &
  recorder=$!
  pids+=($recorder)
  press "Прослушать"
  heard=
  for _ in $(seq 100); do
    [ -n "$(tr -d '\0' <"$work/capture" | head -c 1)" ] && heard=1 && break
    sleep 0.1
  done
  kill "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
  [ -n "$heard" ] || fail "nothing but silence reached the sound server"

  xdotool key ctrl+s
  if wait_dialog; then
    xdotool type --delay 25 "x.ogg" && xdotool key Return
    if wait_file "$saved" && status_is "Результат сохранен"; then
      "$cli" "$input" "$work/ref.ogg" slow-down 2 2>"$work/cli.log" || fail "the batch program failed: $(cat "$work/cli.log")"
      same_pages "$saved" "$work/ref.ogg" >"$work/pages" 2>&1 ||
        fail "x.ogg is not the batch program's encoding: $(cat "$work/pages")"
      ffmpeg -v error -i "$saved" -f f32le - >"$work/saved.f32" &&
        ffmpeg -v error -i "$work/ref.ogg" -f f32le - >"$work/ref.f32" &&
        cmp -s "$work/saved.f32" "$work/ref.f32" || fail "x.ogg does not decode to the batch program's samples"
      [ "$(ffprobe -v error -show_entries stream=sample_rate,channels:format=format_name -of csv=p=0 "$saved" | tr '\n' ' ')" = "44100,2 ogg " ] ||
        fail "x.ogg is not 44.1 kHz stereo Ogg"
      [ "$(ffprobe -v error -show_entries stream_tags=title -of csv=p=0 "$saved")" = "Проба" ] ||
        fail "x.ogg lost the title"
    fi
  fi
  stop_app
  end_case
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All formats-window cases passed."
