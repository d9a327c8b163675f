#!/bin/bash
# Speed, tempo and pitch of the batch program beside sox (speed, tempo, pitch) and ffmpeg
# (aresample=resampler=soxr, atempo, rubberband) on MINUTES (10) of stereo 44.1 kHz: time,
# peak memory and a quality figure for each, and the ratios to the fastest peer.
#   speed 1.5 of an 18 kHz sine: what is left (RMS dBFS; the tone belongs above Nyquist)
#   tempo 0.8 and pitch 12 of 440 Hz: the pitch's error in Hz (from zero crossings)
# Usage: bench/speed.sh [MINUTES] [BUILD]
set -euo pipefail
minutes=${1:-10}
build=${2:-build/release}
cli=$build/cli/sonoflex-cli
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

sox -n -r 44100 -b 16 -c 2 "$dir/high.wav" synth "$((minutes * 60))" sine 18000 vol 0.5
sox -n -r 44100 -b 16 -c 2 "$dir/tone.wav" synth "$((minutes * 60))" sine 440 vol 0.5

# Wall seconds and peak resident kilobytes of a command.
measure() {
  /usr/bin/time -f '%e %M' -o "$dir/time" "$@" >/dev/null 2>&1
  cat "$dir/time"
}
# What is left of the tone, RMS dBFS, over ten seconds in the middle.
residue() {
  sox "$1" -n trim 20 10 stats 2>&1 | awk '/RMS lev dB/ { print $4 }'
}
# The frequency of a tone, from its zero crossings over ten seconds in the middle.
frequency() {
  sox "$1" -t s16 -c 1 - trim 20 10 | python3 -c '
import sys, struct
d = sys.stdin.buffer.read(); x = struct.unpack("<%dh" % (len(d) // 2), d)
c = [i - x[i - 1] / (x[i] - x[i - 1]) for i in range(1, len(x)) if x[i - 1] < 0 <= x[i]]
print("%.3f" % ((len(c) - 1) / ((c[-1] - c[0]) / 44100)))'
}
error() {
  python3 -c "print('%.3f' % abs($1 - $2))"
}

row() {  # name, tool, quality figure, time and memory
  printf '%-8s %-34s %10s %9s %10s\n' "$@"
}
row op tool quality seconds peak_KiB
declare -A best
run() {  # op, tool label, quality kind, expected, output, command...
  local op=$1 label=$2 kind=$3 expected=$4 out=$5
  shift 5
  read -r t m < <(measure "$@")
  local q
  if [ "$kind" = residue ]; then q="$(residue "$out") dB"; else q="$(error "$(frequency "$out")" "$expected") Hz"; fi
  row "$op" "$label" "$q" "$t" "$m"
  echo "$op $label $t" >>"$dir/times"
}

o=$dir/out.wav
run speed sonoflex-cli residue 0 "$o" "$cli" "$dir/high.wav" "$o" speed 1.5
run speed "sox speed 1.5 (rate -v)" residue 0 "$o" sox "$dir/high.wav" "$o" speed 1.5 rate -v 44100
run speed "ffmpeg aresample=soxr" residue 0 "$o" ffmpeg -nostdin -y -i "$dir/high.wav" \
  -af asetrate=66150,aresample=44100:resampler=soxr:precision=28 "$o"
run tempo sonoflex-cli error 440 "$o" "$cli" "$dir/tone.wav" "$o" tempo 0.8
run tempo "sox tempo 0.8" error 440 "$o" sox "$dir/tone.wav" "$o" tempo 0.8
run tempo "ffmpeg atempo" error 440 "$o" ffmpeg -nostdin -y -i "$dir/tone.wav" -af atempo=0.8 "$o"
run tempo "ffmpeg rubberband" error 440 "$o" ffmpeg -nostdin -y -i "$dir/tone.wav" \
  -af rubberband=tempo=0.8 "$o"
run pitch sonoflex-cli error 880 "$o" "$cli" "$dir/tone.wav" "$o" pitch 12
run pitch "sox pitch 1200" error 880 "$o" sox "$dir/tone.wav" "$o" pitch 1200
run pitch "ffmpeg rubberband" error 880 "$o" ffmpeg -nostdin -y -i "$dir/tone.wav" \
  -af rubberband=pitch=2 "$o"
echo
# Each op's time over its fastest peer's.
awk '{ if ($2 == "sonoflex-cli") own[$1] = $NF; else if (!($1 in peer) || $NF < peer[$1]) peer[$1] = $NF }
     END { for (op in own) printf "%s: sonoflex-cli / fastest peer = %.2f\n", op, own[op] / peer[op] }' \
  "$dir/times"
