#!/usr/bin/env bash
# Reads the window's accessibility tree through AT-SPI on an X server and a session bus of the
# test's own, in Russian and in English.
# AccessibilityTest.sh BUILD_DIR
set -uo pipefail
# The C.UTF-8 locale, which every libc has, whatever the caller's: the tools read and write
# text (tags, titles, names) in the locale's encoding.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
here=$(dirname "$(realpath "$0")")
app=$(realpath "$1")/app/sonoflex
# A tool that is not there skips the test, except under the test command, which installs them
# all: there it fails, so that a missing one cannot pass unseen.
missing() {
  if [ -n "${SONOFLEX_REQUIRE_TOOLS:-}" ]; then echo "FAIL: $1"; exit 1; fi
  echo "SKIP: $1"
  exit 77
}
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v $tool >/dev/null || missing "$tool is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing "python3-pyatspi is not installed"

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
end=$((SECONDS + 60))
until [ -s "$work/display" ] || [ $SECONDS -ge $end ]; do sleep 0.05; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=:$(cat "$work/display")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# No sound server, whatever the machine has (and none started for the test): the play button
# then says so.
export PULSE_SERVER=unix:$work/no-sound-server
# Qt reports to the accessibility bus only when asked; a desktop asks through its settings.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS

status=0
# The language the window speaks | the user's environment: the first of English and Russian among
# the preferred languages, and Russian when neither is named.
cases=(
  "ru|LANG=ru_RU.UTF-8"
  "en|LANG=en_US.UTF-8"
  "ru|LANGUAGE=ru LANG=en_US.UTF-8"
  "en|LANGUAGE=de:en:ru LANG=ru_RU.UTF-8"
  "en|LC_MESSAGES=en_GB.UTF-8 LANG=ru_RU.UTF-8"
  "ru|LANG=C"
  "ru|LANG=de_DE.UTF-8"
)
for c in "${cases[@]}"; do
  IFS='|' read -r language environment <<<"$c"
  # The session bus starts the accessibility bus and its registry when first asked, and ends
  # with them.
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES $environment \
    dbus-run-session -- /usr/bin/python3 "$here/AccessibleTree.py" "$app" "$language" \
    2>"$work/bus.log" || { echo "  with $environment"; status=1; }
done
[ "$status" -eq 0 ] || { echo "--- bus log"; cat "$work/bus.log"; }
exit $status
