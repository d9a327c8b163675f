#!/bin/bash
# Speed, tempo and pitch of the batch program beside sox (speed, tempo, pitch) and ffmpeg
# (aresample=resampler=soxr, atempo, rubberband) on MINUTES (10) of stereo 44.1 kHz: time,
# peak memory and a quality figure for each, and the ratios to the fastest peer.
#   speed 1.5 of an 18 kHz sine: what is left (RMS dBFS; the tone belongs above Nyquist)
#   tempo 0.5 and 1.6 of 440 Hz, pitch 12: the pitch's error in Hz (from zero crossings)
#   tempo 0.5 and 1.6 of a click every half second: onsets' error, worst and spread (max - min)
#   in ms, each onset the first sample at half its click's peak
# Usage: bench/speed.sh [MINUTES] [BUILD]
set -euo pipefail
minutes=${1:-10}
build=${2:-build/release}
cli=$build/cli/sonoflex-cli
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

sox -n -r 44100 -b 16 -c 2 "$dir/high.wav" synth "$((minutes * 60))" sine 18000 vol 0.5
sox -n -r 44100 -b 16 -c 2 "$dir/tone.wav" synth "$((minutes * 60))" sine 440 vol 0.5
# Twenty clicks, a 200-sample 2 kHz burst at 0.25 + 0.5 k seconds.
sox -n -r 44100 -b 16 -c 2 "$dir/burst.wav" synth 200s sine 2000 vol 0.8 pad 0 0.5-200s
sox "$dir/burst.wav" "$dir/burst.wav" "$dir/burst.wav" "$dir/burst.wav" "$dir/burst.wav" \
  "$dir/b5.wav"
sox "$dir/b5.wav" "$dir/b5.wav" "$dir/b5.wav" "$dir/b5.wav" "$dir/clicks0.wav"
sox "$dir/clicks0.wav" "$dir/clicks.wav" pad 0.25 0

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
# Worst and spread of the onsets' errors after tempo $2, in ms.
onsets() {
  sox "$1" -t s16 -c 1 - | python3 -c '
import sys, struct
F = float(sys.argv[1]); d = sys.stdin.buffer.read(); x = struct.unpack("<%dh" % (len(d) // 2), d)
e = []
for k in range(20):
    t = (0.25 + 0.5 * k) / F; i = int((t - 0.1 / F) * 44100); j = int((t + 0.1 / F) * 44100)
    p = max(abs(v) for v in x[i:j])
    while abs(x[i]) < p / 2: i += 1
    e.append((i / 44100 - t) * 1000)
print("%.2f/%.2f ms" % (max(map(abs, e)), max(e) - min(e)))' "$2"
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
  case $kind in
  residue) q="$(residue "$out") dB" ;;
  onsets) q="$(onsets "$out" "$expected")" ;;
  *) q="$(error "$(frequency "$out")" "$expected") Hz" ;;
  esac
  row "$op" "$label" "$q" "$t" "$m"
  # The clicks are short: their rows give quality only.
  [ "$kind" = onsets ] || echo "$op $label $t" >>"$dir/times"
}

o=$dir/out.wav
run speed sonoflex-cli residue 0 "$o" "$cli" "$dir/high.wav" "$o" speed 1.5
run speed "sox speed 1.5 (rate -v)" residue 0 "$o" sox "$dir/high.wav" "$o" speed 1.5 rate -v 44100
run speed "ffmpeg aresample=soxr" residue 0 "$o" ffmpeg -nostdin -y -i "$dir/high.wav" \
  -af asetrate=66150,aresample=44100:resampler=soxr:precision=28 "$o"
for k in 0.5 1.6; do
  for input in tone clicks; do
    if [ $input = tone ]; then kind=error expected=440; else kind=onsets expected=$k; fi
    run "tempo$k" sonoflex-cli $kind $expected "$o" "$cli" "$dir/$input.wav" "$o" tempo $k
    run "tempo$k" "sox tempo $k" $kind $expected "$o" sox "$dir/$input.wav" "$o" tempo $k
    run "tempo$k" "ffmpeg atempo" $kind $expected "$o" ffmpeg -nostdin -y -i "$dir/$input.wav" \
      -af atempo=$k "$o"
    run "tempo$k" "ffmpeg rubberband" $kind $expected "$o" ffmpeg -nostdin -y \
      -i "$dir/$input.wav" -af rubberband=tempo=$k "$o"
  done
done
run pitch sonoflex-cli error 880 "$o" "$cli" "$dir/tone.wav" "$o" pitch 12
run pitch "sox pitch 1200" error 880 "$o" sox "$dir/tone.wav" "$o" pitch 1200
run pitch "ffmpeg rubberband" error 880 "$o" ffmpeg -nostdin -y -i "$dir/tone.wav" \
  -af rubberband=pitch=2 "$o"
echo
# Each op's time over its fastest peer's.
awk '{ if ($2 == "sonoflex-cli") own[$1] = $NF; else if (!($1 in peer) || $NF < peer[$1]) peer[$1] = $NF }
     END { for (op in own) printf "%s: sonoflex-cli / fastest peer = %.2f\n", op, own[op] / peer[op] }' \
  "$dir/times"
