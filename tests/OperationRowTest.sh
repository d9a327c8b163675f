#!/usr/bin/env bash
# Drives the window's row of speed, tempo and pitch with real key and mouse events on an X server
# of its own, in Russian, and checks the saved sound against the batch program. The controls are
# found where the window has placed them through its accessibility tree, never at fixed pixels,
# so the test holds whatever the layout above or below the row.
# OperationRowTest.sh BUILD_DIR
set -uo pipefail
here=$(dirname "$(realpath "$0")")
# The accessibility bus lives on a session bus of the test's own, which ends with the test.
if [ -z "${SONOFLEX_ROW_TEST_BUS:-}" ]; then
  if ! command -v dbus-run-session >/dev/null || ! [ -x /usr/libexec/at-spi-bus-launcher ] ||
    ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    [ -n "${SONOFLEX_REQUIRE_TOOLS:-}" ] && { echo "FAIL: dbus-run-session, at-spi2-core or python3-pyatspi is not installed"; exit 1; }
    echo "SKIP: dbus-run-session, at-spi2-core or python3-pyatspi is not installed"
    exit 77
  fi
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  SONOFLEX_ROW_TEST_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
build=$(realpath "$1")
app=$build/app/sonoflex
cli=$build/cli/sonoflex-cli
. "$here/XSession.sh"
start_x
# Qt reports to the accessibility bus only when asked; a desktop asks through its settings.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
accessibility_bus_up
unset LANGUAGE LC_ALL LC_MESSAGES

mkdir -p "$work/start"
make_wave() {  # name, peak (of full scale): a second of a two-tone chord, stereo 16-bit
  python3 - "$1" "$2" <<'PY'
import math, struct, sys
rate, peak = 44100, float(sys.argv[2])
frames = []
for i in range(rate):
    t = i / rate
    # A square-ish wave at full scale overshoots once its harmonics are moved.
    a = math.sin(2 * math.pi * 220 * t) + 0.5 * math.sin(2 * math.pi * 330 * t)
    l = max(-1.0, min(1.0, a * 2)) * peak
    r = max(-1.0, min(1.0, math.sin(2 * math.pi * 440 * t) * 2)) * peak
    frames.append(struct.pack("<hh", round(l * 32767), round(r * 32767)))
data = b"".join(frames)
fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
}
make_wave "$work/start/quiet.wav" 0.3
make_wave "$work/start/loud.wav" 1.0

app_pid= win=
start_app() {
  (cd "$work/start" && LANG=ru_RU.UTF-8 exec "$app") >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  win=$(main_window "$app_pid") || { fail "the window did not come up"; return 1; }
  activate "$win" || { fail "the window did not become active"; return 1; }
}
stop_app() {
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}
status_text() {
  /usr/bin/python3 "$here/AccessibleControl.py" "$app_pid" text 2>>"$work/at.log"
}
# Waits until the status line begins with the text: the command that ends with it is done. The
# line is left in seen.
seen=
wait_status() {
  local end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    seen=$(status_text)
    [[ "$seen" == "$1"* ]] && return 0
    sleep 0.2
  done
  fail "the status line says '$seen', not '$1'"
  return 1
}
# Clicks a control, found by its role and accessible name, at its centre on the screen.
press() {  # role, name
  local at
  at=$(/usr/bin/python3 "$here/AccessibleControl.py" "$app_pid" center "$2" "$1" 2>>"$work/at.log") ||
    { fail "no $1 '$2': $(tail -1 "$work/at.log")"; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove $at click 1
}
type_into() {  # spin box name, text typed over what it holds
  # "--": a text that begins with a minus is no option.
  press "spin button" "$1" && xdotool key --clearmodifiers ctrl+a &&
    xdotool type --delay 25 -- "$2" || { fail "'$2' could not be typed into '$1'"; return 1; }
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
wait_main() {
  local end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ] && return 0
    sleep 0.05
  done
  fail "the dialog stayed"
  return 1
}
wait_file() {
  local last=-1 size end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    if [ -f "$1" ]; then
      size=$(stat -c %s "$1")
      [ "$size" = "$last" ] && return 0
      last=$size
    fi
    sleep 0.2
  done
  fail "$1 was not written"
  return 1
}
open_sound() {  # by Ctrl+O and the path typed in its dialog
  xdotool key ctrl+o && wait_dialog && xdotool type --delay 25 "$1" && xdotool key Return &&
    wait_main && wait_status "Исходный файл открыт"
}
save_as() {  # a name typed in the save dialog: it lands in the opened file's folder
  xdotool key ctrl+s && wait_dialog && xdotool type --delay 25 "$1" && xdotool key Return &&
    wait_file "$work/start/$1" && wait_main
}
# The row's steps, as a person takes them: the factor typed with the locale's decimal comma.
# Sets tempo_line and pitch_line to the status line after each.
tempo_line= pitch_line=
tempo_then_pitch() {
  type_into "Темп" "1,5" && press "push button" "Темп" &&
    wait_status "Изменение темпа выполнено" && tempo_line=$seen &&
    type_into "Высота тона" "-2" && press "check box" "Сохранить тембр" &&
    press "push button" "Высота тона" && wait_status "Изменение высоты тона выполнено" &&
    pitch_line=$seen
}
clips() {  # the clipped samples a line names, 0 for none
  local n
  n=$(sed -n 's/.*обрезано отсчётов: \([0-9]*\).*/\1/p' <<<"$1" | head -1)
  echo "${n:-0}"
}

begin_case "tempo 1,5 and pitch -2 with the timbre kept, as the batch program makes them"
if start_app; then
  open_sound "$work/start/quiet.wav" && tempo_then_pitch && save_as t.wav &&
    { "$cli" "$work/start/quiet.wav" "$work/ref.wav" tempo 1.5 pitch -2 --formants 2>"$work/cli.log"
      cmp -s "$work/start/t.wav" "$work/ref.wav" || fail "the saved sound is not the batch program's"; }
  [ "$(clips "$tempo_line$pitch_line")" -eq 0 ] ||
    fail "a quiet sound is said to clip: '$tempo_line', '$pitch_line'"
  stop_app
fi
end_case

# A full-scale sound moved in pitch overshoots its 16 bits: the status says how many samples
# were clipped, the number the batch program gives.
begin_case "the status after a command counts its clipped samples"
if start_app; then
  if open_sound "$work/start/loud.wav" && tempo_then_pitch; then
    LANG=ru_RU.UTF-8 "$cli" "$work/start/loud.wav" "$work/ref.wav" tempo 1.5 pitch -2 --formants 2>"$work/cli.log"
    n=$(clips "$(cat "$work/cli.log")")
    [ "$n" -gt 0 ] || fail "the batch program counts no clipped samples: $(cat "$work/cli.log")"
    [[ "$pitch_line" == "Изменение высоты тона выполнено; обрезано отсчётов: "* ]] ||
      fail "the status after the pitch says '$pitch_line'"
    # Each command counts its own clips, the batch program those of its chain: the same sum.
    sum=$(($(clips "$tempo_line") + $(clips "$pitch_line")))
    [ "$sum" -eq "$n" ] ||
      fail "the window counts $sum clipped samples ('$tempo_line', '$pitch_line'), the batch program $n"
    save_as c.wav && { cmp -s "$work/start/c.wav" "$work/ref.wav" || fail "the saved sound is not the batch program's"; }
  fi
  stop_app
fi
end_case

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All operation-row cases passed."
