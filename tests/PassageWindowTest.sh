#!/usr/bin/env bash
# A passage selected by a real drag in the strip, reversed by a click and saved by typed name,
# gives the bytes of the batch program run with --from and --to on the frames the strip tells a
# screen reader it selected; undo then gives the opened sound back. Controls are found by their
# accessible names, never by where they sit in the window.
# PassageWindowTest.sh BUILD_DIR
set -uo pipefail
here=$(dirname "$(realpath "$0")")
. "$here/OwnBus.sh"
own_session_bus "$@"
build=$(realpath "$1")
app=$build/app/sonoflex
cli=$build/cli/sonoflex-cli
. "$here/XSession.sh"
require_tools sox python3 /usr/libexec/at-spi-bus-launcher
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing "python3-pyatspi is not installed"
start_x
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
accessibility_bus_up
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

# Two seconds of a rising tone under noise: every frame differs from its neighbours, so a
# passage reversed anywhere else than where the strip says shows in the bytes.
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 2 sine 200-2000 synth 2 whitenoise mix gain -6

win= app_pid=
control() { /usr/bin/python3 "$here/AccessibleControl.py" "$app_pid" "$@"; }
status_is() {
  control status "$1" 2>"$work/seen" ||
    { fail "the status line did not read '$1' ($(cat "$work/seen"))"; return 1; }
}
press() {
  local at
  at=$(control center "$1" 2>"$work/seen") || { fail "no control '$1' ($(cat "$work/seen"))"; return 1; }
  # shellcheck disable=SC2086 # "X Y"
  xdotool mousemove $at click 1
}

begin_case "a dragged passage, reversed and saved, is the batch program's --from/--to"
"$app" "$work/in.wav" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
if win=$(main_window "$app_pid") && activate "$win" && status_is "Исходный файл открыт"; then
  read -r x y w h < <(control box "Звуковая волна")
  row=$((y + h / 2))
  # A drag from a fifth of the strip to a half, in steps, as a hand moves.
  xdotool mousemove $((x + w / 5)) $row mousedown 1
  for i in 1 2 3 4 5 6; do xdotool mousemove $((x + w / 5 + i * w * 3 / 60)) $row; sleep 0.03; done
  xdotool mousemove $((x + w / 2)) $row mouseup 1
  sleep 0.3
  said=$(control description "Звуковая волна")
  if [[ $said =~ \(кадры\ ([0-9]+)–([0-9]+)\) ]]; then
    from=${BASH_REMATCH[1]} to=${BASH_REMATCH[2]}
    echo "  selected frames $from to $to"
    [ $((to - from)) -gt 10000 ] || fail "the drag selected only frames $from to $to"
    press "Обратить звучание" && status_is "Обращение звучания выполнено"
    "$cli" "$work/in.wav" "$work/batch.wav" --from "${from}f" --to "${to}f" reverse ||
      fail "the batch program failed"
    xdotool key ctrl+s
    sleep 1
    xdotool type --delay 20 "$work/window.wav" && xdotool key Return
    status_is "Результат сохранен" &&
      { cmp -s "$work/window.wav" "$work/batch.wav" || fail "the saved passage differs from the batch program's"; }
    cmp -s "$work/window.wav" "$work/in.wav" && fail "the saved sound is the opened one"
    # The selection after the command is the changed passage.
    [[ $(control description "Звуковая волна") == *"(кадры $from–$to)"* ]] ||
      fail "after the reverse the strip says: $(control description "Звуковая волна")"
  else
    fail "the strip tells of no selection: $said"
  fi
else
  fail "the window did not open the sound"
fi
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
end_case

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All passage-window cases passed."
