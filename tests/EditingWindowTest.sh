#!/usr/bin/env bash
# The window as an editor is used, with real keys and clicks on an X server of its own (a
# 1600x1000 screen): the first window is large enough to see a sound, and its size, place and
# recent files come back at the next start; closing with changes asks; Escape stops a long
# command, leaving the sound and its history as they were; Shift+click stretches a selection
# from its far end. Controls are found by their accessible names.
# EditingWindowTest.sh BUILD_DIR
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
start_x 1600x1000x24
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
accessibility_bus_up
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8

# A rising tone under noise: every frame differs from its neighbours.
sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 4 sine 200-2000 synth 4 whitenoise mix gain -6
# Long enough for a change of tempo to run for seconds.
sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 40 sine 200-2000 gain -6

win= app_pid=
control() { /usr/bin/python3 "$here/AccessibleControl.py" "$app_pid" "$@"; }
status_is() {
  control status "$1" 2>"$work/seen" ||
    { fail "the status line did not read '$1' ($(cat "$work/seen"))"; return 1; }
}
press() {  # NAME [ROLE]
  local at
  at=$(control center "$@" 2>"$work/seen") || { fail "no control '$1' ($(cat "$work/seen"))"; return 1; }
  # shellcheck disable=SC2086 # "X Y"
  xdotool mousemove $at click 1
}
start_app() {  # [FILE]
  "$app" "$@" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  win=$(main_window "$app_pid") && activate "$win" || { fail "the window did not come up"; return 1; }
}
# Waits up to 20 s for the program to end by itself; fails, and ends it, if it does not.
ends_by_itself() {
  local end=$((SECONDS + 20))
  while kill -0 "$app_pid" 2>/dev/null; do
    [ $SECONDS -lt $end ] || { fail "$1"; kill "$app_pid"; wait "$app_pid" 2>/dev/null; return 1; }
    sleep 0.1
  done
  wait "$app_pid" 2>/dev/null
  return 0
}
# The windows of the program shown besides its main window: the question, a dialog.
other_window() {
  local end=$((SECONDS + 20)) w
  while [ $SECONDS -lt $end ]; do
    w=$(xdotool getactivewindow 2>/dev/null)
    [ -n "$w" ] && [ "$w" != "$win" ] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}
# "W H" of the window's client area, and "X Y" of its place.
geometry() { xdotool getwindowgeometry "$win" | awk '/Position/ {split($2, p, ","); x = p[1]; y = p[2]}
  /Geometry/ {split($2, g, "x"); print x, y, g[1], g[2]}'; }

begin_case "the first window shows a strip of at least 800 x 240 and comes back as it was left"
if start_app "$work/in.wav" && status_is "Исходный файл открыт"; then
  read -r _ _ sw sh < <(control box "Звуковая волна")
  echo "  first window: $(geometry), strip ${sw}x$sh"
  [ "$sw" -ge 800 ] && [ "$sh" -ge 240 ] || fail "the strip is only ${sw}x$sh"
  xdotool windowsize "$win" 1100 700 windowmove "$win" 300 150
  sleep 0.5
  left=$(geometry)
  xdotool key ctrl+q
  ends_by_itself "Ctrl+Q with nothing changed did not close the window"
  [ -s "$XDG_CONFIG_HOME/sonoflex/sonoflex.conf" ] || fail "no settings in $XDG_CONFIG_HOME/sonoflex"
  if start_app; then
    [ "$(geometry)" = "$left" ] || fail "left at $left, it came back at $(geometry)"
    # The recent files, by the keyboard: the list's button, then the first file's digit.
    press "Недавние файлы" && sleep 0.5 && xdotool key 1
    status_is "Исходный файл открыт" &&
      { xdotool getwindowname "$win" | grep -q '^in.wav — Sonoflex$' ||
        fail "the recent file opened is $(xdotool getwindowname "$win")"; }
    kill "$app_pid"; wait "$app_pid" 2>/dev/null
  fi
fi
end_case

begin_case "closing with changes asks: cancel keeps the window, save saves, discard closes"
if start_app "$work/in.wav" && status_is "Исходный файл открыт"; then
  press "Обратить звучание" && status_is "Обращение звучания выполнено"
  "$cli" "$work/in.wav" "$work/reversed.wav" reverse || fail "the batch program failed"
  # Escape is the question's cancel; the window stays, as it was.
  xdotool key ctrl+q
  if other_window >/dev/null; then
    xdotool key Escape
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || fail "Escape on the question closed the window"
  else
    fail "Ctrl+Q with changes asked nothing"
  fi
  activate "$win"
  # The window's close button asks too: save, and its dialog, and then it goes.
  xdotool key alt+F4  # what openbox's close button does: the window is asked to close
  if other_window >/dev/null; then
    press "Сохранить" "push button" && other_window >/dev/null && sleep 0.5 &&
      xdotool type --delay 20 "$work/saved.wav" && xdotool key Return
    ends_by_itself "saved from the question, the window stayed"
    cmp -s "$work/saved.wav" "$work/reversed.wav" || fail "the saved file is not the reversed sound"
  else
    fail "the close button with changes asked nothing"
    kill "$app_pid"; wait "$app_pid" 2>/dev/null
  fi
  # Discard: it goes without saving.
  if start_app "$work/in.wav" && status_is "Исходный файл открыт"; then
    press "Обратить звучание" && status_is "Обращение звучания выполнено"
    xdotool key ctrl+w
    other_window >/dev/null && press "Не сохранять" "push button"
    ends_by_itself "'Не сохранять' left the window open"
    cmp -s "$work/in.wav" "$work/saved.wav" && fail "discarding saved something"
  fi
fi
end_case

begin_case "Escape stops a long change of tempo at once, the sound and its history as before"
if start_app "$work/long.wav" && status_is "Исходный файл открыт"; then
  press "Обратить звучание" && status_is "Обращение звучания выполнено"
  press "Темп" "spin button" && xdotool key --clearmodifiers ctrl+a && xdotool type --delay 25 "0,5"
  press "Темп" "push button" && status_is "Изменение темпа"
  sleep 1
  # From the key to the status line that says the command is over, read as a screen reader
  # reads it.
  took=$(/usr/bin/python3 - "$app_pid" <<'PY'
import subprocess, sys, time
import pyatspi
pid = int(sys.argv[1])
app = next(a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.get_process_id() == pid)
def nodes(n):
    for c in n:
        if c is not None:
            yield c
            yield from nodes(c)
bar = next(n for n in nodes(app[0]) if n.getRoleName() == "status bar")
subprocess.run(["xdotool", "key", "Escape"], check=True)
start = time.monotonic()
while time.monotonic() - start < 30:
    if bar.name.startswith("Остановлено"):
        print(round((time.monotonic() - start) * 1000))
        sys.exit(0)
    time.sleep(0.002)
print("never")
PY
)
  echo "  Escape to idle: $took ms"
  # Far less than the seconds the command had left (the bound holds on a loaded machine).
  [[ $took =~ ^[0-9]+$ ]] && [ "$took" -lt 1000 ] || fail "the stop took $took ms"
  status_is "Остановлено: изменение темпа в 0,5 раза"
  xdotool key ctrl+s && other_window >/dev/null && sleep 0.5 &&
    xdotool type --delay 20 "$work/stopped.wav" && xdotool key Return
  status_is "Результат сохранен"
  "$cli" "$work/long.wav" "$work/long-reversed.wav" reverse || fail "the batch program failed"
  cmp -s "$work/stopped.wav" "$work/long-reversed.wav" || fail "after the stop the sound is not as before"
  # The history as before: undo takes the reverse back.
  xdotool key ctrl+z && status_is "Отменено: обращение"
  xdotool key ctrl+s && other_window >/dev/null && sleep 0.5 &&
    xdotool type --delay 20 "$work/undone.wav" && xdotool key Return
  status_is "Результат сохранен"
  cmp -s "$work/undone.wav" "$work/long.wav" || fail "undo after the stop did not give the opened sound"
  kill "$app_pid"; wait "$app_pid" 2>/dev/null
fi
end_case

begin_case "Shift+click stretches a dragged selection from its far end"
if start_app "$work/in.wav" && status_is "Исходный файл открыт"; then
  read -r x y w h < <(control box "Звуковая волна")
  row=$((y + h / 2))
  xdotool mousemove $((x + w / 5)) $row mousedown 1
  for i in 1 2 3 4 5 6; do xdotool mousemove $((x + w / 5 + i * w * 3 / 60)) $row; sleep 0.03; done
  xdotool mousemove $((x + w / 2)) $row mouseup 1
  sleep 0.3
  if [[ $(control description "Звуковая волна") =~ \(кадры\ ([0-9]+)–([0-9]+)\) ]]; then
    from=${BASH_REMATCH[1]} to=${BASH_REMATCH[2]}
    # The drag leaves the cursor at the passage's start, as playback does.
    xdotool keydown shift mousemove $((x + w * 4 / 5)) $row click 1 keyup shift
    sleep 0.3
    said=$(control description "Звуковая волна")
    if [[ $said =~ \(кадры\ ([0-9]+)–([0-9]+)\) ]]; then
      echo "  dragged $from–$to, Shift+click at 4/5: ${BASH_REMATCH[1]}–${BASH_REMATCH[2]}"
      [ "${BASH_REMATCH[1]}" = "$from" ] || fail "the selection lost its start $from: $said"
      [ "${BASH_REMATCH[2]}" -gt $((to + (to - from) / 2)) ] || fail "the selection did not reach the click: $said"
    else
      fail "after Shift+click the strip tells of no selection: $said"
    fi
  else
    fail "the drag selected nothing"
  fi
  kill "$app_pid"; wait "$app_pid" 2>/dev/null
fi
end_case

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All editing-window cases passed."
