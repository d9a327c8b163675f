# Sourced by the tests that drive the real window: an X server of the test's own (Xvfb) with a
# window manager (openbox), a fresh home, and everything the test started stopped at its end.
# After sourcing: $work is the test's scratch folder (removed at the end), and every process
# whose pid is added to pids is stopped at the end, held ones included.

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
# is a failure.
start_x() {
  require_tools Xvfb openbox xdotool xprop
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local end=$((SECONDS + 20))
  until [ -s "$work/display" ] || [ $SECONDS -ge $end ]; do sleep 0.05; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
  export DISPLAY=:$(cat "$work/display")
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool getdisplaygeometry >/dev/null 2>&1 ||
    { echo "FAIL: display $DISPLAY does not answer"; exit 1; }
  # Qt keeps the dialogs' history in the user's settings, and a sound server its socket in the
  # runtime folder: fresh ones for each run.
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # No sound server, whatever the machine has: a test that plays starts one of its own.
  export PULSE_SERVER=unix:$work/no-sound-server
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  # A window mapped before the window manager runs is not activated, and xdotool cannot ask for
  # it: the test goes on once openbox has named itself on the root window, as it does when it is
  # ready to manage.
  end=$((SECONDS + 20))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $end ] || { echo "FAIL: openbox did not start: $(cat "$work/openbox.log")"; exit 1; }
    sleep 0.05
  done
}

# main_window PID: the program's main window, "Sonoflex", once the process PID shows it. Only
# that process's window will do: one of a program still closing would take the test's keys.
# xdotool's search fails outright when a window goes while it looks, so it is asked again.
main_window() {
  local w end=$((SECONDS + 30))
  while [ $SECONDS -lt $end ]; do
    w=$(xdotool search --all --onlyvisible --pid "$1" --name '^Sonoflex$' 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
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
