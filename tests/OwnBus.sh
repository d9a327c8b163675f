# Sourced first by the tests that read the window through AT-SPI. own_session_bus "$@" runs the
# script again inside a session bus of its own, which ends with the test, so that the window's
# accessibility bus is the test's alone.
own_session_bus() {
  [ -n "${SONOFLEX_OWN_BUS:-}" ] && return 0
  command -v dbus-run-session >/dev/null || {
    [ -n "${SONOFLEX_REQUIRE_TOOLS:-}" ] && { echo "FAIL: dbus-run-session is not installed"; exit 1; }
    echo "SKIP: dbus-run-session is not installed"
    exit 77
  }
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
  SONOFLEX_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
}
