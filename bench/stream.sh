#!/usr/bin/env bash
# The batch program side by side with a durable copy of the same output size, ffmpeg and sox,
# and its scaling from 1 MB to 3 GB of input (time and peak resident memory per operation).
#   bench/stream.sh [RUNS] [SIZES_MB]     e.g. bench/stream.sh 3 "1 100 1024 3072"
# Every output is written durably (fsync) and the input stays in the page cache throughout.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. bench/lib.sh
install_missing "${BUILD_PACKAGES[@]}" sox ffmpeg time
runs=${1:-3}
sizes=${2:-"1 100 1024 3072"}

cmake -S . -B build/release -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=OFF >/dev/null
cmake --build build/release --target sonoflex-cli >/dev/null
cli=$(realpath build/release/cli/sonoflex-cli)
work=build/bench-work
mkdir -p "$work"

# A stereo 16-bit 44.1 kHz WAVE file of about MB megabytes of noise.
make_input() {  # make_input MB PATH
  local bytes=$(($1 * 1048576 / 4 * 4))
  [ -f "$2" ] && [ "$(stat -c %s "$2")" -eq $((bytes + 44)) ] && return 0
  {
    perl -e 'print pack("A4 V A4 A4 V v v V V v v A4 V", "RIFF", $ARGV[0] + 36, "WAVE", "fmt ",
                        16, 1, 2, 44100, 176400, 4, 16, "data", $ARGV[0])' "$bytes"
    head -c "$bytes" /dev/urandom
  } >"$2"
}

durable_copy() {  # durable_copy BYTES: the time to write BYTES of a cached file durably
  local src=$work/copy-src out=$work/copy-out
  head -c "$1" /dev/zero >"$src"
  cat "$src" >/dev/null
  median dd if="$src" of="$out" bs=1M conv=fsync
  rm -f "$src" "$out"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v b="$3" "BEGIN { exit !(v $2 b) }" && echo met || echo MISSED; }

in=$work/stream-100.wav
make_input 100 "$in"
cat "$in" >/dev/null
size=$(stat -c %s "$in")
out=$work/stream-out.wav
echo "== Side by side: $in ($size bytes), median of $runs"
printf '| operation | sonoflex-cli s | durable copy of its output s | ratio (goal) | ffmpeg s | sox s | fastest other / sonoflex (goal >= 3) |\n'
printf '|---|---|---|---|---|---|---|\n'
row() {  # row NAME OUTBYTES GOAL FFMPEG_ARGS SOX_ARGS -- CLI_ARGS
  local name=$1 outbytes=$2 goal=$3 ff=$4 sx=$5
  shift 6
  local t copy f s
  t=$(median "$cli" "$in" "$out" "$@")
  copy=$(durable_copy "$outbytes")
  f=-
  [ -n "$ff" ] && f=$(median sh -c "ffmpeg -nostdin -loglevel error -y -i '$in' $ff '$work/ff.wav' && sync '$work/ff.wav'")
  s=$(median sh -c "sox '$in' '$work/sox.wav' $sx && sync '$work/sox.wav'")
  local other=$s
  [ "$f" != - ] && other=$(awk -v a="$f" -v b="$s" 'BEGIN { print (a < b ? a : b) }')
  local r=$(ratio "$t" "$copy") x=$(ratio "$other" "$t")
  printf '| %s | %s | %s | %s (<= %s, %s) | %s | %s | %s (%s) |\n' "$name" "$t" "$copy" "$r" "$goal" \
    "$(verdict "$r" "<=" "$goal")" "$f" "$s" "$x" "$(verdict "$x" ">=" 3)"
}
data=$((size - 44))
row reverse $((data + 44)) 1.1 "-af areverse" "reverse" -- reverse
row "speed-up 2" $((data / 2 + 44)) 1.1 "" "speed 2" -- speed-up 2
row "slow-down 5" $((data * 5 + 44)) 1.2 "" "speed 0.2" -- slow-down 5
# The same sound as 32-bit floats (format tag 3, the fact chunk after the format): the rows of a
# float WAVE file in and out.
fin=$work/stream-100-f32.wav
[ -f "$fin" ] || sox "$in" -e floating-point -b 32 "$fin"
cat "$fin" >/dev/null
int_in=$in in=$fin
fdata=$(($(stat -c %s "$fin") - 58))
row "float 32 speed-up 3" $((fdata / 3 + 58)) 1.1 "" "speed 3" -- speed-up 3
row "float 32 slow-down 2" $((fdata * 2 + 58)) 1.2 "" "speed 0.5" -- slow-down 2
in=$int_in
rm -f "$work/ff.wav" "$work/sox.wav"

echo
# A pipe streams as the file does, also when its writer could not give its size (ffmpeg's
# 0xFFFFFFFF), or is spooled to a temporary file when the chain must read it out of order (a
# reverse). BEFORE=path/to/an/older/sonoflex-cli adds its pipe time to each row, from the same run.
pipe_mb=${PIPE_MB:-512}
before=${BEFORE:+$(realpath "$BEFORE")}
pin=$work/stream-$pipe_mb.wav
make_input "$pipe_mb" "$pin"
unknown=$work/stream-$pipe_mb-unknown.wav
cp "$pin" "$unknown"
printf '\xff\xff\xff\xff' | dd of="$unknown" bs=1 seek=40 conv=notrunc status=none
cat "$pin" "$unknown" >/dev/null
echo "== From a pipe: $pipe_mb MB, median of $runs; peak resident memory of the one run after"
printf '| input | operation | file s | pipe s | pipe / file (goal <= 1.3) | before: pipe s, / file | pipe peak MB (goal <= 32) |\n'
printf '|---|---|---|---|---|---|---|\n'
pipe_row() {  # pipe_row LABEL FILE -- CLI_ARGS
  local label=$1 src=$2
  shift 3
  local tf tp tb=- mem r
  tf=$(median "$cli" "$src" "$out" "$@")
  tp=$(median bash -c 'cat "$1" | "$2" - "$3" "${@:4}"' bash "$src" "$cli" "$out" "$@")
  if [ -n "$before" ]; then
    tb=$(median bash -c 'cat "$1" | "$2" - "$3" "${@:4}"' bash "$src" "$before" "$out" "$@")
    tb="$tb, $(ratio "$tb" "$tf")"
  fi
  mem=$(cat "$src" | /usr/bin/time -f "%M" "$cli" - "$out" "$@" 2>&1 >/dev/null | tail -1)
  mem=$(awk -v m="$mem" 'BEGIN { printf "%.1f", m / 1024 }')
  r=$(ratio "$tp" "$tf")
  printf '| %s | %s | %s | %s | %s (%s) | %s | %s (%s) |\n' "$label" "$*" "$tf" "$tp" "$r" \
    "$(verdict "$r" "<=" 1.3)" "$tb" "$mem" "$(verdict "$mem" "<=" 32)"
}
pipe_row "known size" "$pin" -- reverse
pipe_row "known size" "$pin" -- speed-up 2
pipe_row "known size" "$pin" -- slow-down 5
pipe_row "known size" "$pin" -- slow-down 3 reverse speed-up 2
pipe_row "size unknown" "$unknown" -- speed-up 2
pipe_row "size unknown" "$unknown" -- slow-down 5
pipe_row "size unknown (spooled)" "$unknown" -- reverse
rm -f "$unknown"
[ "$pipe_mb" -gt 100 ] && rm -f "$pin"

echo
echo "== Scaling (one run each): seconds / peak resident MB"
printf '| input | reverse | speed-up 2 | slow-down 5 |\n|---|---|---|---|\n'
for mb in $sizes; do
  f=$work/stream-$mb.wav
  make_input "$mb" "$f"
  cat "$f" >/dev/null
  line="| $mb MB |"
  for op in "reverse" "speed-up 2" "slow-down 5"; do
    # shellcheck disable=SC2086
    m=$(/usr/bin/time -f "%e %M" "$cli" "$f" "$out" $op 2>&1 >/dev/null | tail -1)
    line+=" $(echo "$m" | awk '{ printf "%.2f s / %.1f MB", $1, $2 / 1024 }') |"
  done
  echo "$line"
  [ "$mb" -gt 100 ] && rm -f "$f"
done
rm -f "$out"
