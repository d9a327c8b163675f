#!/usr/bin/env bash
# The commands on a small machine: inside a memory cgroup of the test's own, limited to 512 MiB,
# a slow-down whose result is larger than that must be refused with a message while the sound
# and its history stay, and what fits must still run, without the kernel killing the program.
# The cgroup is made under the test's own (v1 memory.limit_in_bytes or v2 memory.max). Only
# where the system has no memory cgroups at all, or will not let the test make one, does it
# skip, and says so loudly.
set -u
# The C.UTF-8 locale, which every libc has, whatever the caller's: the tools read and write
# text (tags, titles, names) in the locale's encoding.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
driver=$1
limit=$((512 << 20))
sound_mb=128

unavailable() {
  echo "*** SKIP: no memory cgroup to be had here: $1"
  exit 77
}

# The program's memory cgroup, and whether it is of version 1.
own=$(awk -F: '$2 ~ /(^|,)memory(,|$)/ { print $3 }' /proc/self/cgroup)
if [ -n "$own" ]; then
  version=1
  mount=$(awk '{ for (i = 7; i <= NF; i++) if ($i == "-") break;
                 if ($(i + 1) == "cgroup" && $(i + 3) ~ /(^|,)memory(,|$)/) { print $5; exit } }' \
            /proc/self/mountinfo)
else
  version=2
  own=$(awk -F: '$1 == "0" && $2 == "" { print $3 }' /proc/self/cgroup)
  mount=$(awk '{ for (i = 7; i <= NF; i++) if ($i == "-") break;
                 if ($(i + 1) == "cgroup2") { print $5; exit } }' /proc/self/mountinfo)
fi
[ -n "$mount" ] && [ -n "$own" ] ||
  unavailable "no memory cgroup hierarchy is mounted (a chroot or container without /sys/fs/cgroup)"
[ "$own" = / ] && own=
parent=$mount$own
if [ "$version" = 2 ]; then
  # A v2 cgroup with processes cannot give its children the memory controller; the root can.
  grep -qw memory "$parent/cgroup.subtree_control" 2>/dev/null || parent=$mount
  grep -qw memory "$parent/cgroup.subtree_control" 2>/dev/null ||
    echo +memory >"$parent/cgroup.subtree_control" 2>/dev/null ||
    unavailable "the memory controller cannot be enabled in $parent"
fi
cgroup=$parent/sonoflex-memory-test-$$
if ! mkdir "$cgroup" 2>/dev/null; then
  [ -w "$parent" ] || unavailable "no permission to make a cgroup in $parent"
  echo "FAIL: cannot make the cgroup $cgroup"
  exit 1
fi
work=$(mktemp -d)
trap 'rmdir "$cgroup" 2>/dev/null; rm -rf "$work"' EXIT
if [ "$version" = 1 ]; then
  echo "$limit" >"$cgroup/memory.limit_in_bytes" || { echo "FAIL: cannot set the limit"; exit 1; }
else
  echo "$limit" >"$cgroup/memory.max" || { echo "FAIL: cannot set the limit"; exit 1; }
  echo 0 >"$cgroup/memory.swap.max" 2>/dev/null
fi

# A mono 8-bit sound of a quarter of the limit, made outside the cgroup.
sound=$work/quarter.wav
python3 - "$sound" "$sound_mb" <<'PY'
import struct, sys
size = int(sys.argv[2]) << 20
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + size) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 1, 8000, 8000, 1, 8) + b"data" + struct.pack("<I", size))
    block = bytes((i * 131 ^ i >> 7) & 0xFF for i in range(1 << 20))
    for _ in range(size >> 20):
        f.write(block)
PY

# Freed memory goes back at once under the sanitizers too, as it does without them.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0
SONOFLEX_MEMORY_LIMIT=$limit SONOFLEX_MEMORY_SOUND=$sound TMPDIR=$work \
  bash -c 'echo $$ >"$1/cgroup.procs" && exec "$2"' _ "$cgroup" "$driver" >"$work/out" 2>&1
status=$?
cat "$work/out"
if [ "$status" -ge 128 ]; then
  echo "FAIL: the program was killed (signal $((status - 128)))," \
    "$(grep -h oom_kill "$cgroup/memory.oom_control" "$cgroup/memory.events" 2>/dev/null | tr '\n' ' ')"
  exit 1
fi
grep -q '^\[  PASSED  \] 2 tests' "$work/out" || { echo "FAIL: the commands under the limit"; exit 1; }
echo "ok: under a $((limit >> 20)) MiB memory cgroup (v$version)"
