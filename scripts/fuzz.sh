#!/usr/bin/env bash
# Fuzzes the sound file readers (our WAVE reader and the libsndfile formats) with libFuzzer under ASan/UBSan: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing "${BUILD_PACKAGES[@]}" clang libclang-rt-dev sox ffmpeg flac lame vorbis-tools \
  opus-tools
seconds=${1:-300}
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSONOFLEX_FUZZ=ON -DSONOFLEX_GUI=OFF -DSONOFLEX_TESTS=OFF -DSONOFLEX_BENCH=OFF >/dev/null
cmake --build build/fuzz -j3 --target reader_fuzzer
corpus=build/fuzz/corpus
mkdir -p "$corpus"
# Seeds: small files of the layouts sox writes.
for shape in "1 8" "2 16" "2 24" "6 16" "1 32"; do
  set -- $shape
  sox -n -r 8000 -c "$1" -b "$2" "$corpus/seed-$1-$2.wav" synth 0.002 sine 440 2>/dev/null || true
done
sox -n -r 8000 -c 1 -e floating-point -b 32 "$corpus/seed-float.wav" synth 0.002 sine 440 || true
# A pipe's unknown sizes, RF64, and samples in slots wider than their bits.
src="sine=frequency=440:sample_rate=8000:duration=0.002"
ffmpeg -nostdin -loglevel error -f lavfi -i "$src" -f wav - >"$corpus/seed-piped.wav" || true
ffmpeg -nostdin -loglevel error -y -f lavfi -i "$src" -rf64 always "$corpus/seed-rf64.wav" || true
ffmpeg -nostdin -loglevel error -y -f lavfi -i "$src" -c:a pcm_s32le "$corpus/seed-24in32.wav" &&
  printf '\x18' | dd of="$corpus/seed-24in32.wav" bs=1 seek=34 conv=notrunc status=none || true
# A recording that was never finished: a data size of 0 with samples after it.
sox -n -r 8000 -c 2 -b 16 "$corpus/seed-unfinished.wav" synth 0.002 sine 440 2>/dev/null &&
  printf '\x00\x00\x00\x00' | dd of="$corpus/seed-unfinished.wav" bs=1 seek=40 conv=notrunc status=none || true
# The library's formats, small: FLAC, Ogg Vorbis and Opus, MP3, AIFF, CAF, W64, compressed WAVE.
sox -n -r 8000 -c 1 -b 16 "$corpus/../tiny.wav" synth 0.01 sine 440 2>/dev/null
flac -s -f "$corpus/../tiny.wav" -o "$corpus/seed.flac" 2>/dev/null || true
oggenc -Q "$corpus/../tiny.wav" -o "$corpus/seed.ogg" 2>/dev/null || true
opusenc --quiet "$corpus/../tiny.wav" "$corpus/seed.opus" 2>/dev/null || true
lame --quiet "$corpus/../tiny.wav" "$corpus/seed.mp3" 2>/dev/null || true
for type in aiff caf w64; do sox "$corpus/../tiny.wav" "$corpus/seed.$type" || true; done
# Their tagged and float forms: ID3v2 before MPEG frames, ffmpeg's DESCRIPTION comments in
# FLAC and Ogg, AIFF-C of floats.
lame --quiet --tt T "$corpus/../tiny.wav" "$corpus/seed-id3.mp3" 2>/dev/null || true
for type in flac ogg; do
  ffmpeg -nostdin -loglevel error -y -i "$corpus/../tiny.wav" -metadata comment=C \
    "$corpus/seed-described.$type" || true
done
sox "$corpus/../tiny.wav" -t aifc -e floating-point "$corpus/seed-float.aifc" 2>/dev/null || true
for enc in u-law a-law ima-adpcm ms-adpcm gsm; do
  sox "$corpus/../tiny.wav" -e "$enc" "$corpus/seed-$enc.wav" 2>/dev/null || true
done
# A smaller quarantine keeps the sanitizer's own memory within the RSS limit.
LSAN_OPTIONS=suppressions=tests/fuzz/lsan.supp ASAN_OPTIONS=quarantine_size_mb=32 build/fuzz/tests/fuzz/reader_fuzzer "$corpus" -max_total_time="$seconds" -max_len=4096 \
  -rss_limit_mb=256 -malloc_limit_mb=64 -timeout=5 -print_final_stats=1 -artifact_prefix=build/fuzz/
