#!/usr/bin/env bash
# The batch program beside ffmpeg and sox on 10 minutes of stereo, in three jobs that decode,
# change and encode: FLAC -> slow-down 2 -> FLAC, MP3 -> reverse -> WAVE, and float WAVE ->
# speed-up 3 -> float WAVE. Slowing down by straight-line interpolation and speeding up by
# keeping every third frame have no exact peer, so the peers do a like effect on the same
# decode and encode: sox `speed 0.5` / ffmpeg `asetrate,aresample` for the slow-down, `reverse` /
# `areverse` for the reverse, sox `speed 3` / ffmpeg `atempo=3` for the speed-up. Then 100
# one-minute files through GNU parallel on one core and on every core.
#   bench/formats.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
. bench/lib.sh
install_missing "${BUILD_PACKAGES[@]}" sox ffmpeg time parallel
runs=${1:-3}
cmake -S . -B build/release -G Ninja -DSONOFLEX_TESTS=ON -DSONOFLEX_BENCH=OFF >/dev/null
cmake --build build/release --target sonoflex-cli >/dev/null
cli=$(realpath build/release/cli/sonoflex-cli)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Peak resident memory of one run, in MB.
peak() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.0f", $1 / 1024 }'
}

sox -n -r 44100 -c 2 -b 16 "$work/in.wav" synth 600 pinknoise sine 440 gain -12
sox "$work/in.wav" "$work/in.flac"
ffmpeg -v error -i "$work/in.wav" -q:a 2 "$work/in.mp3"
sox "$work/in.wav" -e floating-point -b 32 "$work/in-float.wav"

printf '| job | sonoflex-cli s (MB) | ffmpeg s (MB) | sox s (MB) | ffmpeg/sonoflex | sox/sonoflex |\n'
printf '|---|---|---|---|---|---|\n'
# "SECONDS MB" of one command, or "- -" where it cannot do the job (sox without MP3 support,
# a build of ours that does not read the input's type).
measure() {
  if "$@" >/dev/null 2>&1; then
    printf '%s %s' "$(median "$@")" "$(peak "$@")"
  else
    printf -- '- -'
  fi
}
job() {
  local name=$1 in=$2 out=$3 ops=$4 ffmpeg_filter=$5 sox_effect=$6
  local ff_args=(-v error -y -i "$work/$in" -af "$ffmpeg_filter")
  [ "$out" = float.wav ] && ff_args+=(-c:a pcm_f32le)
  # shellcheck disable=SC2086 # the operations and effects are words
  read -r ours ours_mb <<<"$(measure "$cli" "$work/$in" "$work/ours.$out" $ops)"
  read -r ff ff_mb <<<"$(measure ffmpeg "${ff_args[@]}" "$work/ff.$out")"
  # shellcheck disable=SC2086
  read -r sx sx_mb <<<"$(measure sox "$work/$in" "$work/sx.$out" $sox_effect)"
  awk -v n="$name" -v o="$ours" -v om="$ours_mb" -v f="$ff" -v fm="$ff_mb" -v s="$sx" -v sm="$sx_mb" '
    function ratio(a, b) { return a == "-" || b == "-" ? "-" : sprintf("%.1f", a / b) }
    BEGIN { printf "| %s | %s (%s) | %s (%s) | %s (%s) | %s | %s |\n", n, o, om, f, fm, s, sm,
                   ratio(f, o), ratio(s, o) }'
}
job "FLAC -> slow-down 2 -> FLAC" in.flac flac "slow-down 2" "asetrate=22050,aresample=44100" "speed 0.5"
job "MP3 -> reverse -> WAVE" in.mp3 wav "reverse" "areverse" "reverse"
job "float WAVE -> speed-up 3 -> float WAVE" in-float.wav float.wav "speed-up 3" "atempo=2,atempo=1.5" "speed 3"

# 100 one-minute MP3 files, a job a file, on one core and on all of them: the README's line.
mkdir -p "$work/music" "$work/out"
ffmpeg -v error -i "$work/in.wav" -t 60 -q:a 2 "$work/minute.mp3"
for i in $(seq -w 1 100); do ln -f "$work/minute.mp3" "$work/music/$i.mp3"; done
cores=$(nproc)
for j in 1 "$cores"; do
  t=$(runs=1 median parallel -j "$j" "$cli" {} "$work/out/{/.}.flac" slow-down 2 ::: "$work"/music/*.mp3)
  [ "$(find "$work/out" -name '*.flac' | wc -l)" -eq 100 ] || { echo "the batch program did not write 100 files" >&2; exit 1; }
  rm -f "$work"/out/*.flac
  printf '100 files (MP3 -> slow-down 2 -> FLAC) on %s core(s): %s s\n' "$j" "$t"
done
