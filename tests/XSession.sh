# Sourced by the tests that drive the real window: an X server of the test's own (Xvfb) with a
# window manager (openbox), a fresh home, and everything the test started stopped at its end.
# After sourcing: $work is the test's scratch folder (removed at the end), and every process
# whose pid is added to pids is stopped at the end, held ones included.

# The C.UTF-8 locale, which every libc has, whatever the caller's: xdotool matches the titles'
# em dash, and the tools read and write text, in the locale's encoding. A case that wants the
# window in another language sets it for the window alone.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8

# A tool that is not there skips the test, except under the test command, which installs them
# all: there it fails, so that a missing one cannot pass unseen.
missing() {
  if [ -n "${SONOFLEX_REQUIRE_TOOLS:-}" ]; then echo "FAIL: $1"; exit 1; fi
  echo "SKIP: $1"
  exit 77
}
require_tools() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || missing "$tool is not installed"; done
}

# The cases of a test: each begins with begin_case NAME and ends with end_case, which says "ok"
# when fail was not called in between.
failures=0 case_start=0 case_name=
fail() {
  echo "FAIL: $case_name: $*"
  failures=$((failures + 1))
}
begin_case() {
  case_name=$1
  case_start=$failures
}
end_case() {
  [ "$failures" -eq "$case_start" ] && echo "ok: $case_name"
  return 0
}

work=$(mktemp -d)
pids=()
stop_session() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; kill -CONT "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap stop_session EXIT

# start_x [SCREEN]: the server picks a free display itself and names it, so no other server can
# take it between a search and the start. With every tool there, a server that does not come up
# is a failure. Each wait here for something to start (a server, the window, its first picture,
# the bus) allows a minute: a start takes seconds on a loaded machine, and a wait ends as soon
# as what it waits for is there.
start_x() {
  require_tools Xvfb openbox xdotool xprop
  # -noreset: by default the server resets when its last client goes, and refuses connections
  # meanwhile; the window manager could come just then, after the first look at the server.
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local end=$((SECONDS + 60))
  until [ -s "$work/display" ] || [ $SECONDS -ge $end ]; do sleep 0.05; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
  export DISPLAY=:$(cat "$work/display")
  end=$((SECONDS + 60))
  until xdotool getdisplaygeometry >/dev/null 2>&1 || [ $SECONDS -ge $end ]; do sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null 2>&1 ||
    { echo "FAIL: display $DISPLAY does not answer"; exit 1; }
  # Qt keeps the dialogs' history in the user's settings, and a sound server its socket in the
  # runtime folder: fresh ones for each run.
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # No sound server, whatever the machine has: a test that plays starts one of its own.
  export PULSE_SERVER=unix:$work/no-sound-server
  openbox >"$work/openbox.log" 2>&1 &
  local wm=$!
  pids+=($wm)
  # A window mapped before the window manager runs is not activated, and xdotool cannot ask for
  # it: the test goes on once openbox has named itself on the root window, as it does when it is
  # ready to manage.
  end=$((SECONDS + 60))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $end ] && kill -0 "$wm" 2>/dev/null ||
      { echo "FAIL: openbox did not start: $(cat "$work/openbox.log")"; exit 1; }
    sleep 0.05
  done
}

# main_window PID: the program's main window, "Sonoflex", once the process PID shows it. Only
# that process's window will do: one of a program still closing would take the test's keys.
# xdotool's search fails outright when a window goes while it looks, so it is asked again.
main_window() {
  local w end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    # Qt maps and unmaps windows while it starts, and a search that meets one as it goes dies
    # of the X error: a look may fail, and a window counts once it is still there a moment later.
    # With a sound open the title names its file first.
    w=$(xdotool search --all --onlyvisible --pid "$1" --name '(^| — )Sonoflex$' 2>/dev/null | head -1)
    if [ -n "$w" ]; then
      sleep 0.1
      xdotool search --all --onlyvisible --pid "$1" --name '(^| — )Sonoflex$' 2>/dev/null |
        grep -qx "$w" && { echo "$w"; return 0; }
    fi
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# activate WINDOW: asks the window manager to activate the window, and waits until it is.
activate() {
  local end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# The strip's black frame on a picture of the window: the first row black across the window
# but for equal margins of a few pixels (the gauge's frame has a caption at its left), whose
# ends run down as black sides to a black bottom row (the ruler's line over the strip does
# not: inside the frame is paper). Python, for the scripts below.
FIND_FRAME_PY='
def find_frame(at, w, h):
    black = b"\0\0\0"
    for top in range(h):
        left = next((x for x in range(w // 20 + 1) if at(x, top) == black), None)
        right = w - 1 - left if left is not None else 0
        if left is None or not all(at(x, top) == black for x in range(left, right + 1)):
            continue
        if right + 1 < w and at(right + 1, top) == black:
            continue
        bottom = top
        while bottom + 1 < h and at(left, bottom + 1) == black and at(right, bottom + 1) == black:
            bottom += 1
        if bottom - top >= 20 and all(at(x, bottom) == black for x in range(left, right + 1)):
            return left, top, right, bottom
    return None
'

# The window's picture as "P6 W H" and its pixels, and the frame's corners in it, for a script
# that reads them from stdin.
WINDOW_PICTURE_PY=$FIND_FRAME_PY'
import sys
raw = sys.stdin.buffer.read()
try:
    magic, w, h, top, pixels = raw.split(maxsplit=4)
    w, h = int(w), int(h)
except ValueError:
    w = h = 0
    magic, pixels = b"", b""
if magic != b"P6" or len(pixels) < w * h * 3:
    w = h = 0
at = lambda x, y: pixels[(y * w + x) * 3:(y * w + x) * 3 + 3]
frame = find_frame(at, w, h) if w else None
'

# Where the strip and the rows over it are in the window $win: every row under the designed
# controls moves down by a row for each operation beyond the designed ones, so they are found
# from the strip's frame on the screen, not at fixed places. Sets STRIP (LEFT TOP RIGHT BOTTOM,
# the frame's outer pixels), PLAY_TOP (the top of play, undo and redo, 70 pixels over the strip:
# repeat under them, the ruler under repeat) and the middles PLAY, UNDO, REDO and REPEAT. Waits
# up to 20 s for the window to paint its strip. Only at the window's designed scale.
find_layout() {
  local corners end=$((SECONDS + 60))
  while :; do
    corners=$(import -window "$win" -depth 8 ppm:- 2>/dev/null |
      python3 -c "$WINDOW_PICTURE_PY"'
print(*frame) if frame else sys.exit(1)') && break
    [ $SECONDS -lt $end ] || { fail "no waveform strip on the window"; return 1; }
    sleep 0.1
  done
  read -ra STRIP <<<"$corners"
  PLAY_TOP=$((STRIP[1] - 70))
  PLAY=(53 $((PLAY_TOP + 11))) UNDO=(153 $((PLAY_TOP + 11))) REDO=(253 $((PLAY_TOP + 11)))
  REPEAT=(53 $((PLAY_TOP + 37)))
}

# The waveform strip inside its frame, as a checksum of its pixels: every command here changes
# the sound and with it this picture, whatever the focus and the pointer do to the controls.
# Only a strip the window has painted counts: its black frame all round (over its scroll bar and
# the time line) on the window's face, which is not black, and inside only its own colours
# (paper, ink, centre lines, the cursor). A dialog over it (the server gives black there), or
# the dialog's pixels left on the screen until the window paints there again, read "unpainted".
strip_shot() {  # of the window $win
  import -window "$win" -depth 8 ppm:- 2>/dev/null | python3 -c "$WINDOW_PICTURE_PY"'
import hashlib
if not frame or frame[0] < 1:
    sys.exit(print("unpainted"))
left, top, right, bottom = frame
inner = b"".join(pixels[(y * w + left + 1) * 3:(y * w + right) * 3] for y in range(top + 1, bottom))
# Pixel by pixel through zip, which runs at C speed: a strip of a large window is 300,000 pixels.
colours = set(zip(inner[0::3], inner[1::3], inner[2::3]))
own = {(255, 255, 255), (0, 0, 0), (192, 192, 192), (200, 0, 0)}
face = {at(left - 1, y) for y in range(top, bottom + 1)}
painted = len(face) == 1 and face != {b"\0\0\0"} and colours <= own
print(hashlib.md5(inner).hexdigest() if painted else "unpainted")'
}

# Starts the accessibility bus and its registry (the session bus starts them when first asked)
# and waits until they answer, so that a window started next finds them: on a slow machine a
# window that asks first gets no bus and stays unseen by the screen reader. The session bus
# started them with its own HOME, where the bus's socket would be shared with every other test
# of the kind running at the time (and removed when the first of them ends): they get this
# test's own HOME and runtime folder first.
accessibility_bus_up() {
  /usr/bin/python3 - <<'PY' || { echo "FAIL: the session bus took no environment"; exit 1; }
import os
from gi.repository import Gio, GLib
names = ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "DISPLAY")
Gio.bus_get_sync(Gio.BusType.SESSION, None).call_sync(
    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
    "UpdateActivationEnvironment", GLib.Variant("(a{ss})", ({n: os.environ[n] for n in names},)),
    None, Gio.DBusCallFlags.NONE, -1, None)
PY
  local end=$((SECONDS + 60))
  until /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0).childCount' \
    2>"$work/bus.log"; do
    [ $SECONDS -lt $end ] || { echo "FAIL: no accessibility bus: $(cat "$work/bus.log")"; exit 1; }
    sleep 0.2
  done
}
