#!/usr/bin/env bash
# Builds everything and runs the whole suite twice: as released, and under AddressSanitizer
# with UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# Every program a test calls, since a minimal Debian (debootstrap, a container image) has none
# of them:
# - sox and ffmpeg write the real-world files the reader is checked against, and with flac
#   read back the files of every type the writers make;
# - desktop-file-utils, appstream and groff-base check the installed desktop entry, metainfo and
#   manual pages;
# - lintian checks the Debian packages, which the package test builds with dpkg-buildpackage
#   (debhelper, in the build packages) and Unix Makefiles, the one build of the suite with them;
# - xvfb, xauth, openbox, xdotool, xclip and x11-utils' xprop run the real window on an X server
#   with real input,
#   python3 writes its test sounds, and imagemagick's import tells from the screen when the
#   window is idle again;
# - dbus-daemon, at-spi2-core and python3-pyatspi read the window as a screen reader does;
# - pulseaudio runs a sound server of the playback test's own, with a null sink, and
#   pulseaudio-utils' parec records what reaches it (pactl picks its output);
# - flac, lame, vorbis-tools and opus-tools make the formats read beside WAVE, and decode them
#   for reference; mpg123 decodes MP3 as players do, beside ffmpeg;
# - libglib2.0-bin's gio types files as the desktop does, for the menu entry's MIME types.
install_missing "${BUILD_PACKAGES[@]}" sox ffmpeg desktop-file-utils appstream groff-base \
  lintian xvfb xauth openbox xdotool xclip x11-utils python3 imagemagick dbus-daemon \
  at-spi2-core python3-pyatspi pulseaudio pulseaudio-utils flac lame vorbis-tools opus-tools \
  mpg123 libglib2.0-bin

# Everything a test needs is installed above, so no test may skip for want of a tool.
export SONOFLEX_REQUIRE_TOOLS=1
jobs=$(nproc 2>/dev/null || echo 2)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=$?
  # A test skips only where the system cannot give what it needs (a chroot has no cgroups and no
  # private mounts); ctest names it, and its log keeps why: each reason, in one line.
  local log=$dir/Testing/Temporary/LastTest.log
  [ -f "$log" ] && awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /: Skipped$/ { getline; print "  skipped " name ": " $0 }
    /^(\*\*\* )?SKIP: / { sub(/^(\*\*\* )?SKIP: /, ""); print "  skipped " name ": " $0 }' "$log"
  return $status
}

echo "== Release build"
run_suite build/release
echo "== Sanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONOFLEX_SANITIZE=ON
echo "All tests passed, in $((SECONDS / 60)) min $((SECONDS % 60)) s."
