#!/usr/bin/env bash
# Benchmarks Sonoflex on a 10-minute stereo 16-bit 44.1 kHz file (about 106 MB) made with sox,
# and prints each figure beside the bound it must meet; the gauge's time at 0% is measured on a
# 500 MB file, where fresh memory costs the most.  bench/run.sh [RUNS]
# Timings are medians of RUNS runs (default 5); the input stays in the page cache throughout,
# and every output is written durably (fsync) like the durable copy it is compared with.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. bench/lib.sh
install_missing "${BUILD_PACKAGES[@]}" libbenchmark-dev sox ffmpeg time
runs=${1:-5}

cmake -S . -B build/release -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=ON >/dev/null
cmake --build build/release --target sonoflex-cli transform_bench window_bench waveform_bench >/dev/null
cli=build/release/cli/sonoflex-cli
work=build/bench-work
mkdir -p "$work"
in=$work/ten-minutes.wav
[ -f "$in" ] || sox -n -r 44100 -c 2 -b 16 "$in" synth 600 whitenoise vol 0.5
size=$(stat -c %s "$in")
echo "Input: $in, $size bytes"

failed=0
verdict() {  # verdict NAME VALUE OP BOUND DETAIL
  if awk -v v="$2" -v b="$4" "BEGIN { exit !(v $3 b) }"; then r=ok; else r=MISSED; failed=1; fi
  printf '  %-44s %s  (%s)\n' "$1" "$r" "$5"
}

peak_mb() {  # peak resident memory of a command, in MB
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'
}

echo
echo "== Inner loops (Google Benchmark; GB/s of input, of output for slow down)"
build/release/bench/transform_bench --benchmark_format=csv 2>/dev/null >"$work/loops.csv"
# memcpy between touched buffers, measured first in the same run: the bound of the kernels.
copy_gbs=$(awk -F, '$1 ~ /^"BM_Memcpy/ { printf "%.2f", $6 / 1e9 }' "$work/loops.csv")
echo "  memcpy: $copy_gbs GB/s"
declare -A portable
while IFS=, read -r name _ _ _ _ bps _; do
  case $name in \"BM_*) ;; *) continue ;; esac
  name=${name//\"/}
  name=${name%/min_time*}
  gbs=$(awk -v b="$bps" 'BEGIN { printf "%.2f", b / 1e9 }')
  IFS=/ read -r kind channels k bits _ <<<"$name"
  case $kind in
    BM_Memcpy) ;;
    BM_SlowDown)
      half=$(awk -v c="$copy_gbs" 'BEGIN { printf "%.2f", c / 2 }')
      verdict "$name: $gbs GB/s" "$gbs" ">=" "$half" "at least 0.5 x memcpy = $half GB/s"
      if [ "$channels" = 2 ] && [ "$bits" = 16 ]; then
        verdict "$name (16-bit stereo): $gbs GB/s" "$gbs" ">=" 8 "at least 8 GB/s"
      fi
      ;;
    BM_SlowDownKernel)
      # channels/K/bits/variant (0 portable, 1 SSE2, 2 AVX2) into touched memory.
      isa=$(echo "$name" | cut -d/ -f5)
      key="$channels/$k/$bits"
      if [ "$isa" = 0 ]; then
        portable[$key]=$gbs
        echo "  $name: $gbs GB/s (portable)"
      else
        r=$(awk -v a="$gbs" -v b="${portable[$key]}" 'BEGIN { printf "%.2f", a / b }')
        # Where a variant has nothing faster it runs the portable code: 0.9 allows for noise.
        verdict "$name: $gbs GB/s = $r x portable" "$r" ">=" 0.9 "at least 0.9 x the portable one's"
      fi
      ;;
    BM_SpeedUp)
      most=$(awk -v c="$copy_gbs" 'BEGIN { printf "%.2f", c * 0.8 }')
      verdict "$name: $gbs GB/s" "$gbs" ">=" "$most" "at least 0.8 x memcpy = $most GB/s"
      ;;
    *) verdict "$name: $gbs GB/s" "$gbs" ">=" 1 "at least 1 GB/s" ;;
  esac
done <"$work/loops.csv"

echo
echo "== Whole runs (median of $runs)"
copy=$(median dd if="$in" of="$work/copy.wav" bs=1M conv=fsync)
rev=$(median "$cli" "$in" "$work/rev.wav" reverse)
ffm=$(median ffmpeg -nostdin -loglevel error -y -i "$in" -af areverse "$work/ffmpeg.wav")
"$cli" "$in" "$work/slow5.wav" slow-down 5
copy5=$(median dd if="$work/slow5.wav" of="$work/copy5.wav" bs=1M conv=fsync)
slow5=$(median "$cli" "$in" "$work/slow5.wav" slow-down 5)
echo "  durable copy $copy s, sonoflex-cli reverse $rev s, ffmpeg areverse $ffm s"
echo "  durable copy of 5x $copy5 s, sonoflex-cli slow-down 5 $slow5 s"
r=$(awk -v a="$rev" -v b="$copy" 'BEGIN { printf "%.2f", a / b }')
verdict "reverse / durable copy = $r" "$r" "<=" 1.5 "at most 1.5"
r=$(awk -v a="$rev" -v b="$ffm" 'BEGIN { printf "%.2f", a / b }')
verdict "reverse / ffmpeg areverse = $r" "$r" "<" 0.3334 "less than a third"
r=$(awk -v a="$slow5" -v b="$copy5" 'BEGIN { printf "%.2f", a / b }')
verdict "slow-down 5 / durable copy of 5x = $r" "$r" "<=" 1.5 "at most 1.5"
cmp -s <(tail -c +45 "$work/rev.wav") <(tail -c "$(($(stat -c %s "$work/rev.wav") - 44))" "$work/ffmpeg.wav") &&
  echo "  (the reversed samples are byte for byte those of ffmpeg areverse)"

echo
echo "== Peak memory (MB; the input is $(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1048576 }') MB)"
bound() { awk -v s="$size" -v f="$1" 'BEGIN { printf "%.1f", s * f / 1048576 + 20 }'; }
m=$(peak_mb "$cli" "$in" "$work/out.wav" reverse)
verdict "reverse: $m" "$m" "<=" "$(bound 1.1)" "at most 1.1 x file + 20 MB = $(bound 1.1)"
for k in 2 3 4 5; do
  m=$(peak_mb "$cli" "$in" "$work/out.wav" speed-up $k)
  b=$(bound "$(awk -v k=$k 'BEGIN { print 1 + 1 / k }')")
  verdict "speed-up $k: $m" "$m" "<=" "$b" "at most (1 + 1/$k) x file + 20 MB = $b"
done
for k in 2 3 4 5; do
  m=$(peak_mb "$cli" "$in" "$work/out.wav" slow-down $k)
  b=$(bound $((1 + k)))
  verdict "slow-down $k: $m" "$m" "<=" "$b" "at most (1 + $k) x file + 20 MB = $b"
done

echo
echo "== Through the window (offscreen): open + reverse + save, median of $runs"
totals=() gaps=()
for ((i = 0; i < runs; i++)); do
  line=$(build/release/bench/window_bench "$in" "$work/window.wav" 2>/dev/null | grep '^total')
  totals+=("$(echo "$line" | awk '{ print $2 }')")
  gaps+=("$(echo "$line" | awk '{ print $(NF - 1) }')")
done
window=$(printf '%s\n' "${totals[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
gap=$(printf '%s\n' "${gaps[@]}" | sort -n | tail -1)
echo "  window $window s, batch reverse $rev s; longest pump gap in any run $gap ms"
r=$(awk -v a="$window" -v b="$rev" 'BEGIN { printf "%.2f", a / b }')
verdict "window / batch = $r" "$r" "<=" 1.3 "at most 1.3"
verdict "longest pump gap: $gap ms" "$gap" "<=" 50 "at most 50 ms"

echo
echo "== The gauge at 0% through the window (offscreen), on a 500 MB file; median of $runs"
big=$work/big.wav
[ -f "$big" ] || sox -n -r 44100 -c 2 -b 16 "$big" synth 2835 whitenoise vol 0.5
for ((i = 0; i < runs; i++)); do
  build/release/bench/window_bench --gauge "$(realpath "$big")" 2>/dev/null | grep -E '^(gauge|picture)'
done >"$work/gauge.txt"
column() {  # column COMMAND FIELD: the median of that field over the runs of that command
  awk -v c="$1" -v f="$2" '$2 == c { print $f + 0 }' "$work/gauge.txt" | sort -n |
    awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}
for command in open reverse speed-up-2 slow-down-5; do
  total=$(column $command 3) zero=$(column $command 7) share=$(column $command 10)
  verdict "$command: at 0% for $share% of $total s" "$share" "<" 5 "median $zero s at 0%; under 5%"
done

echo
echo "== The gauge's first step through the window (offscreen), on a 300 MB file; median of $runs"
mid=$work/three-hundred.wav
[ -f "$mid" ] || sox -n -r 44100 -c 2 -b 16 "$mid" synth 1700 whitenoise vol 0.5
for ((i = 0; i < runs; i++)); do
  build/release/bench/window_bench --gauge "$(realpath "$mid")" 2>/dev/null | grep '^first-step'
done >"$work/first-step.txt"
for command in open reverse speed-up-2 slow-down-5; do
  total=$(awk -v c="$command" '$2 == c { print $3 + 0 }' "$work/first-step.txt" | sort -n |
    awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  share=$(awk -v c="$command" '$2 == c { print $10 + 0 }' "$work/first-step.txt" | sort -n |
    awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  # The bound holds for every command of more than 0.1 s.
  if awk -v t="$total" 'BEGIN { exit !(t > 0.1) }'; then
    verdict "$command: first step at $share% of $total s" "$share" "<=" 10 "median; at most 10%"
  else
    echo "  $command: first step at $share% of $total s (0.1 s or less: no bound)"
  fi
done

echo
echo "== The window's slow-down 5 of a 300 MB sound (offscreen) beside the batch program's"
echo "   compute of it to /dev/null, taken in turns; median of $runs"
mid_mb=$(awk -v s="$(stat -c %s "$mid")" 'BEGIN { printf "%.1f", s / 1048576 }')
batch_times=() window_times=() window_peaks=()
for ((i = 0; i < runs; i++)); do
  t0=$(date +%s%N)
  "$cli" "$mid" - slow-down 5 >/dev/null
  t1=$(date +%s%N)
  batch_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
  # From the press to the command's end; the process's peak memory after it.
  line=$(build/release/bench/window_bench --slow 5 "$(realpath "$mid")" 2>/dev/null)
  window_times+=("$(echo "$line" | awk '{ print $3 }')")
  window_peaks+=("$(echo "$line" | awk '{ print $6 }')")
done
med() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
batch=$(med "${batch_times[@]}") window=$(med "${window_times[@]}") peak=$(med "${window_peaks[@]}")
echo "  batch to /dev/null: ${batch_times[*]} s; window: ${window_times[*]} s"
r=$(awk -v a="$window" -v b="$batch" 'BEGIN { printf "%.2f", a / b }')
verdict "window / batch = $r ($window s / $batch s)" "$r" "<=" 1.5 "at most 1.5"
b=$(awk -v s="$mid_mb" 'BEGIN { printf "%.1f", s * 6 + 100 }')
verdict "window's peak memory: $peak MB" "$peak" "<=" "$b" \
  "at most result + source + 100 MB for the window = $b"

echo
echo "== The waveform after each window transform, on a 500 MB sound; median of $((runs < 3 ? runs : 3))"
# The picture reads the whole result once (summary on two threads, then the strip's columns);
# the window does it on a worker after the command, so the command itself never waits for it.
build/release/bench/waveform_bench $((runs < 3 ? runs : 3)) 500 >"$work/waveform.txt"
while read -r kind bits channels _ op rest; do
  case $kind in
    picture)
      share=$(echo "$rest" | sed 's/.*= \([0-9.]*\)%/\1/')
      verdict "$bits $channels after ${op%:}: $share%" "$share" "<=" 10 "$rest; goal at most 10%"
      ;;
    resize) echo "  resize of the strip, $bits $channels after ${op%:} $rest" ;;
  esac
done <"$work/waveform.txt"
for command in open reverse speed-up-2 slow-down-5; do
  awk -v c="$command" '$1 == "picture" && $3 == c { print $4 }' "$work/gauge.txt" | sort -n |
    awk -v c="$command" '{ a[NR] = $1 } END { if (NR) printf "  the window shows the picture %s ms after %s ends\n", a[int((NR + 1) / 2)], c }'
done

echo
[ $failed -eq 0 ] && echo "Every bound met." || echo "Some bounds were missed (see above)."
