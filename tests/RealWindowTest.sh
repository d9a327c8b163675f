#!/usr/bin/env bash
# Drives the real window on an X server (Xvfb and openbox) with real key and mouse events, as a
# person would, and checks the saved files against the batch program.
# RealWindowTest.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
app=$build/app/sonoflex
cli=$build/cli/sonoflex-cli
. "$(dirname "$(realpath "$0")")/XSession.sh"
require_tools xclip import
start_x


mkdir -p "$work/start" "$work/other"
make_wave() {  # a short stereo 16-bit ramp
  python3 - "$1" <<'EOF'
import struct, sys
frames = 3000
data = b"".join(struct.pack("<hh", (i * 37) % 65536 - 32768, (i * 91) % 65536 - 32768) for i in range(frames))
fmt = struct.pack("<HHIIHH", 1, 2, 8000, 8000 * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF
}
# Stereo 16-bit, 24 MB: long enough that a slow-down by 5 is seen greying the window.
make_big() {
  python3 - "$1" <<'EOF'
import random, struct, sys
random.seed(17)
block = bytes(random.getrandbits(8) for _ in range(1 << 16))
data = block * (24 << 4)
fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", len(data)) + data
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
EOF
}
make_wave "$work/start/a.wav"
make_wave "$work/other/b.wav"
for i in 1 2 3 4 5 6 7; do cp "$work/other/b.wav" "$work/other/out$i.wav"; done

app_pid=
win=
start_app() {
  (cd "$work/start" && exec "$app") >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  win=$(main_window "$app_pid") || { fail "the window did not come up"; stop_app; return 1; }
  activate "$win" || { fail "the window did not become active"; stop_app; return 1; }
  # Painted, so that what mark notes is the window's own picture.
  wait_idle || { stop_app; return 1; }
  find_layout || { stop_app; return 1; }
}
stop_app() {
  kill "$app_pid" 2>/dev/null
  kill -CONT "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
}
click() {  # a control at its place in the window
  xdotool mousemove --window "$win" "$1" "$2" click 1
}
# The waits poll their condition up to a deadline in seconds, not a number of tries: on a loaded
# machine each look takes longer, and a step may take many times its usual time.
# Waits until a window other than the main one is active: a dialog.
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
# Waits until the dialog has gone and the main window is active again.
wait_main() {
  local end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ] && return 0
    sleep 0.02
  done
  fail "the dialog stayed"
  return 1
}
# The darkest grey (0 black .. 1 white) of a control's face at its designed place: its caption
# is black while it takes presses and grey while a command runs.
darkest() {  # left top width height
  import -window "$win" -crop "$3x$4+$1+$2" +repage -colorspace gray -format '%[fx:minima]' info: 2>/dev/null
}
controls_greyed() {
  awk -v d="$(darkest 5 120 124 22)" 'BEGIN { exit !(d != "" && d > 0.5) }'
}
# Waits until the window is idle: the main window active and its controls no longer greyed, so
# that the next press is taken rather than dropped as one during a command is.
wait_idle() {
  local end=$((SECONDS + 30))
  while [ $SECONDS -lt $end ]; do
    if [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ] &&
      awk -v d="$(darkest 5 120 124 22)" 'BEGIN { exit !(d != "" && d < 0.3) }'; then
      return 0
    fi
    sleep 0.03
  done
  fail "the window did not become idle"
  return 1
}
# Notes the strip before a press that starts a command, for settle to tell the command's end.
marked=
mark() {
  marked=$(strip_shot)
}
# After a press that starts a command: waits until the strip has changed from what mark noted,
# so that the command has run, and then until the window takes presses again. A fixed pause
# instead lets a slow press arrive after the next one has been sent, while its command runs.
settle() {
  local shot end=$((SECONDS + 30))
  while shot=$(strip_shot); [ "$shot" = "$marked" ] || [ "$shot" = unpainted ]; do
    [ $SECONDS -lt $end ] || { fail "the press changed nothing in the waveform"; return 1; }
    sleep 0.03
  done
  wait_idle
}
# A press that runs a command, and the wait for its end.
command_press() {
  mark
  "$@" && settle
}
# Waits until the file exists and its size stays put.
wait_file() {
  local last=-1 size
  local end=$((SECONDS + 20))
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
# Only the main window of the program is on screen: no dialog, no leftover popup. A window that
# is closing may take a moment to go; one that stays is a fault.
only_main_window() {
  local shown end=$((SECONDS + 5))
  while :; do
    shown=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -v -x "$win" | wc -l)
    [ "$shown" -eq 0 ] || [ $SECONDS -ge $end ] && break
    sleep 0.1
  done
  [ "$shown" -eq 0 ] || fail "$shown window(s) besides the main one still shown"
}
OPEN=(73 15) SAVE=(243 15) REVERSE=(67 131) FAST=(67 107) FAST_FIELD=(145 107)
SLOW=(67 83) SLOW_FIELD=(145 83)  # UNDO and REDO from find_layout
# Opens a sound by Ctrl+O's button and its typed path, and waits until it is shown.
open_sound() {
  mark
  click "${OPEN[@]}" && wait_dialog && xdotool type --delay 25 "$1" && xdotool key Return &&
    wait_main && settle
}
type_name() {  # key by key, or pasted from the clipboard
  if [ "$2" = paste ]; then
    # xclip stays behind to serve the selection: it must not hold our output open.
    printf %s "$1" | xclip -selection clipboard >/dev/null 2>&1
    xdotool key --clearmodifiers ctrl+a ctrl+v
  else
    xdotool type --delay 25 "$1"
  fi
}

# name | typed in the open dialog | how | file it names | save name typed | where it lands
cases=(
  "full path in the start folder|$work/start/a.wav|type|$work/start/a.wav|r1.wav|$work/start/r1.wav"
  "full path in another folder|$work/other/b.wav|type|$work/other/b.wav|r2.wav|$work/other/r2.wav"
  "relative name|a.wav|type|$work/start/a.wav|r3.wav|$work/start/r3.wav"
  "pasted path|$work/other/b.wav|paste|$work/other/b.wav|r4.wav|$work/other/r4.wav"
  "save name several files start with|$work/other/b.wav|type|$work/other/b.wav|out|$work/other/out.wav"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name typed how input save_name saved <<<"$c"
  begin_case "$name"
  start_app || continue
  mark
  click "${OPEN[@]}"
  wait_dialog || { stop_app; continue; }
  type_name "$typed" "$how"
  xdotool key Return
  wait_main && settle
  mark
  click "${REVERSE[@]}"  # as soon as the window takes it
  [ -n "${SHOTS:-}" ] && sleep 0.3 && import -window root "$SHOTS/after-reverse.png"
  settle
  click "${SAVE[@]}"
  wait_dialog || { stop_app; continue; }
  xdotool type --delay 25 "$save_name"
  xdotool key Return
  if wait_file "$saved"; then
    "$cli" "$input" "$work/ref.wav" reverse
    cmp -s "$saved" "$work/ref.wav" || { cmp -s "$saved" "$input" && fail "the saved file is the unreversed input" || fail "the saved file is not the reversed input"; }
  fi
  only_main_window
  stop_app
  end_case
done

# Keypad Enter presses the focused button: reversing twice gives the input back.
begin_case "keypad Enter on a focused button"
if start_app; then
  open_sound "$work/start/a.wav"
  command_press click "${REVERSE[@]}"
  command_press xdotool key KP_Enter
  click "${SAVE[@]}" && wait_dialog && xdotool type --delay 25 "k.wav" && xdotool key Return
  wait_file "$work/start/k.wav" && { cmp -s "$work/start/k.wav" "$work/start/a.wav" || fail "keypad Enter did not press the button"; }
  only_main_window
  stop_app
  end_case
fi

# The factor field: what is typed, what the command runs with, what the field shows after.
field_text() {  # the text expected: the copy is awaited until it holds that, for a few seconds
  local text end=$((SECONDS + 5))
  click "${FAST_FIELD[@]}"
  # Ctrl+C on an empty field copies nothing, so the clipboard is emptied first. The xclip that
  # serves it stays until the field's copy takes over: it must not hold this substitution open.
  printf '' | xclip -selection clipboard >/dev/null 2>&1
  xdotool key --clearmodifiers ctrl+a ctrl+c
  while :; do
    text=$(timeout 2 xclip -o -selection clipboard 2>/dev/null)
    [ "$text" = "$1" ] || [ $SECONDS -ge $end ] && break
    sleep 0.1
  done
  printf %s "$text"
}
factor_cases=("9|speed-up 5|5" "|speed-up 2|")
for c in "${factor_cases[@]}"; do
  IFS='|' read -r typed op shown <<<"$c"
  begin_case "factor field '$typed'"
  start_app || continue
  open_sound "$work/start/a.wav"
  click "${FAST_FIELD[@]}"
  xdotool key --clearmodifiers ctrl+a BackSpace
  [ -n "$typed" ] && xdotool type "$typed"
  command_press click "${FAST[@]}"
  seen=$(field_text "$shown")
  [ "$seen" = "$shown" ] || fail "the field shows '$seen', not '$shown'"
  click "${SAVE[@]}" && wait_dialog && xdotool type --delay 25 "f.wav" && xdotool key Return
  if wait_file "$work/start/f.wav"; then
    read -r -a ops <<<"$op"
    "$cli" "$work/start/a.wav" "$work/ref.wav" "${ops[@]}"
    cmp -s "$work/start/f.wav" "$work/ref.wav" || fail "the command did not run with $op"
  fi
  rm -f "$work/start/f.wav"
  only_main_window
  stop_app
  end_case
done

# Undo and redo, by button and by key: each gives back exactly the sound before or after its
# step, and a button with nothing to do is greyed.
set_factor() {  # field x y, factor
  click "$1" "$2"
  xdotool key --clearmodifiers ctrl+a BackSpace && xdotool type "$3"
}
saved_is() {  # name, the batch program's operations that give the same sound
  local name=$1
  shift
  click "${SAVE[@]}" && wait_dialog && xdotool type --delay 25 "$name" && xdotool key Return
  if wait_file "$work/start/$name"; then
    cmp -s "$work/start/$name" <("$cli" "$work/start/a.wav" - "$@") ||
      fail "after the steps the sound is not the input after: ${*:-nothing}"
  fi
  rm -f "$work/start/$name"
  wait_idle
}
greyed_at() {  # left top width height: the control's caption is grey
  awk -v d="$(darkest "$@")" 'BEGIN { exit !(d != "" && d > 0.5) }'
}
begin_case "undo and redo by button and by key"
if start_app; then
  open_sound "$work/start/a.wav"
  greyed_at 105 "$PLAY_TOP" 96 22 || fail "Undo takes presses with nothing to take back"
  set_factor "${SLOW_FIELD[@]}" 3
  command_press click "${SLOW[@]}"
  command_press click "${REVERSE[@]}"
  set_factor "${FAST_FIELD[@]}" 2
  command_press click "${FAST[@]}"
  greyed_at 205 "$PLAY_TOP" 97 22 || fail "Redo takes presses with nothing to do again"
  command_press xdotool key ctrl+z
  command_press xdotool key ctrl+z
  saved_is u1.wav slow-down 3
  command_press click "${UNDO[@]}"
  saved_is u2.wav
  greyed_at 105 "$PLAY_TOP" 96 22 || fail "Undo takes presses after the first step was taken back"
  command_press xdotool key ctrl+y
  command_press xdotool key ctrl+shift+z
  command_press click "${REDO[@]}"
  saved_is u3.wav slow-down 3 reverse speed-up 2
  only_main_window
  stop_app
  end_case
fi

# A save name that is blank after its folder is refused as an empty one is: Enter leaves the
# dialog open and saves nothing; a real name typed over it then saves.
begin_case "a blank save name saves nothing"
if start_app; then
  open_sound "$work/start/a.wav"
  click "${SAVE[@]}"
  if wait_dialog; then
    dialog=$(xdotool getactivewindow)
    for typed in "$work/other/ " " " "$work/other/  .wav"; do
      xdotool key --clearmodifiers ctrl+a BackSpace
      xdotool type --delay 25 "$typed"
      xdotool key Return
      sleep 0.5
      [ "$(xdotool getactivewindow)" = "$dialog" ] || fail "Enter on '$typed' closed the dialog"
    done
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 25 "$work/other/blank.wav" && xdotool key Return
    wait_file "$work/other/blank.wav"
    wait_main && wait_idle
    blanks=$(find "$work/start" "$work/other" -name "* *" | wc -l)
    [ "$blanks" -eq 0 ] || fail "saved: $(find "$work/start" "$work/other" -name "* *" | tr "\n" " ")"
  fi
  only_main_window
  stop_app
  end_case
fi

# The leftmost of the framed buttons in the bottom row of a question, found on a picture of it:
# "X Y" in the question, or nothing while it is not painted.
yes_button() {
  import -window "$1" png:- 2>/dev/null | convert - -colorspace gray -depth 8 txt:- 2>/dev/null |
    awk -F'[,: ()]+' '
      NR > 1 { g[$1, $2] = $3; if ($1 > w) w = $1; if ($2 > h) h = $2 }
      END {
        # Up the column just inside the rightmost button: its bottom frame, then its top.
        x = w - 14
        for (y = h; y >= 0 && g[x, y] >= 200; y--) {}
        bottom = y
        for (y = bottom - 1; y >= 0 && g[x, y] < 200; y--) {}
        for (; y >= 0 && g[x, y] >= 200; y--) {}
        row = int((y + bottom) / 2)
        # Along that row: the first button frame from the left, its left and right sides.
        for (x = 0; x <= w && g[x, row] >= 200; x++) {}
        left = x
        for (x = left + 1; x <= w && (g[x, row] >= 200 || x - left < 10); x++) {}
        if (y > 0 && x <= w) print int((left + x) / 2), row
      }'
}
# Clicks the Yes button of the question that is the active window, with the mouse. A question
# just mapped may not be painted yet, on a loaded machine for seconds: the button is looked for
# until two pictures in a row show it at the same place.
click_yes() {
  local box=$1 at='' last='' end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    at=$(yes_button "$box")
    [ -n "$at" ] && [ "$at" = "$last" ] && break
    last=$at at=
    sleep 0.05
  done
  [ -n "$at" ] || { fail "no button found on the question"; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove --window "$box" $at click 1
}
# The replace question answered with the mouse, twenty times: each time the keyboard is back in
# the main window, without the test activating it, so that Ctrl+O and a typed path open the
# next sound, and the next transform runs on that sound.
begin_case "after the replace question the keyboard is back in the window"
if start_app; then
  cp "$work/start/a.wav" "$work/start/out.wav"
  for i in $(seq 20); do
    [ $((i % 2)) -eq 0 ] && sound=$work/other/b.wav || sound=$work/start/a.wav
    mark
    xdotool key ctrl+o
    wait_dialog || break
    xdotool type --delay 10 "$sound" && xdotool key Return
    wait_main && settle || break
    command_press click "${REVERSE[@]}" || break
    xdotool key ctrl+s
    wait_dialog || break
    dialog=$(xdotool getactivewindow)
    # The save puts a new file in the old one's place: a new inode tells that it is done.
    before=$(stat -c %i "$work/start/out.wav")
    xdotool type --delay 10 "$work/start/out.wav" && xdotool key Return
    box='' end=$((SECONDS + 20))
    while [ $SECONDS -lt $end ]; do
      box=$(xdotool getactivewindow 2>/dev/null)
      [ -n "$box" ] && [ "$box" != "$dialog" ] && [ "$box" != "$win" ] && break
      box=
      sleep 0.05
    done
    [ -n "$box" ] || { fail "try $i: no question came up"; break; }
    click_yes "$box" || break
    # The active window as the window manager has it once the question and the dialog have
    # closed. Where the main window does not ask for the activation back, none comes, however
    # long the wait.
    active='' end=$((SECONDS + 10))
    while [ $SECONDS -lt $end ]; do
      active=$(xdotool getactivewindow 2>/dev/null)
      [ "$active" = "$win" ] && break
      sleep 0.02
    done
    [ "$active" = "$win" ] || { fail "try $i: the active window is $active, not the main window $win"; break; }
    end=$((SECONDS + 20))
    while [ $SECONDS -lt $end ] && [ "$(stat -c %i "$work/start/out.wav")" = "$before" ]; do
      sleep 0.05
    done
    [ "$(stat -c %i "$work/start/out.wav")" != "$before" ] || { fail "try $i: nothing was saved"; break; }
    wait_idle || break
    cmp -s "$work/start/out.wav" <("$cli" "$sound" - reverse) ||
      { fail "try $i: the saved file is not $(basename "$sound") reversed"; break; }
  done
  only_main_window
  stop_app
  end_case
fi

# Input during a long command. While the program is stopped for a moment, the presses queue up
# for it as they do for any busy program; it must drop them, not run them once the command ends.
make_big "$work/start/big.wav"
open_big() {
  open_sound "$work/start/big.wav"
}
# Starts a slow-down by 5 with the button's own keyboard focus, and holds the program once the
# command has greyed its controls. The press is queued while the program is held, and then it
# runs in short slices until the screen shows them grey: a command of a fraction of a second is
# caught however busy the machine is.
start_slow_down_and_hold() {
  click "${SLOW_FIELD[@]}"
  xdotool key --clearmodifiers ctrl+a BackSpace && xdotool type 5
  kill -STOP "$app_pid"
  click "${SLOW[@]}"
  for _ in $(seq 1000); do
    controls_greyed && return 0
    kill -CONT "$app_pid"
    sleep 0.005
    kill -STOP "$app_pid"
  done
  kill -CONT "$app_pid"
  fail "no command greyed the controls"
  return 1
}

begin_case "clicks and keys on greyed controls during a command are dropped"
if start_app; then
  if open_big && start_slow_down_and_hold; then
    click "${REVERSE[@]}"
    click "${REVERSE[@]}"
    click "${SAVE[@]}"
    click "${SLOW[@]}"
    xdotool key space Return KP_Enter ctrl+o ctrl+s
    kill -CONT "$app_pid"
    # The controls were seen greyed, so their black captions tell the command's end; the strip
    # cannot, since noise this long draws the same full band before and after the slow-down.
    wait_idle
    only_main_window
    click "${SAVE[@]}" && wait_dialog && xdotool type --delay 25 "d.wav" && xdotool key Return
    if wait_file "$work/start/d.wav"; then
      cmp -s "$work/start/d.wav" <("$cli" "$work/start/big.wav" - slow-down 5) ||
        fail "the saved sound is not the big one slowed down by 5 once"
    fi
    rm -f "$work/start/d.wav"
    only_main_window
  fi
  stop_app
  end_case
fi

# True while the program runs: a process that has ended but is not yet reaped has gone.
app_alive() {
  kill -0 "$app_pid" 2>/dev/null && [ "$(ps -o stat= -p "$app_pid" | cut -c1)" != Z ]
}
begin_case "a close during a command asks when the command ends, and ends the program as told"
if start_app; then
  if open_big && start_slow_down_and_hold; then
    xdotool key alt+F4  # the window manager asks the window to close
    click "${SAVE[@]}"
    click "${OPEN[@]}"
    kill -CONT "$app_pid"
    # The command ends first; then, the sound changed and not saved, one question comes up
    # (no save or open dialog from the clicks).
    asked=
    for _ in $(seq 200); do
      app_alive || break
      asked=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | grep -v -x "$win" | head -1)
      [ -n "$asked" ] && break
      sleep 0.05
    done
    if [ -n "$asked" ]; then
      [ "$(xdotool getwindowname "$asked")" = Sonoflex ] ||
        fail "the window that came up is '$(xdotool getwindowname "$asked")', not the question"
      # Its buttons: save (the default), don't save, cancel.
      activate "$asked" && xdotool key Tab space
      for _ in $(seq 200); do app_alive || break; sleep 0.05; done
      if app_alive; then fail "the program still runs 10 s after 'don't save'"; fi
    else
      fail "closed with a change not saved, the program asked nothing"
    fi
  fi
  stop_app
  end_case
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "All real-window cases passed."
