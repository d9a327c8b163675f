#!/usr/bin/env bash
# Files that end before what they announce, in every format the batch program reads: each cut
# (inside its headers, spread over its samples, inside its last block) is refused from a file
# and from a pipe with one line that names the file and the format, exit 1 and no output. And
# every input of 0 to 64 bytes that begins as each format does gets our own message, never a
# library's or the standard library's text.
# CutFilesTest.sh BUILD_DIR
set -uo pipefail
export LC_ALL=C.UTF-8 LANGUAGE=en
cli=$(realpath "$1")/cli/sonoflex-cli
missing() {
  if [ -n "${SONOFLEX_REQUIRE_TOOLS:-}" ]; then echo "FAIL: $1"; exit 1; fi
  echo "SKIP: $1"
  exit 77
}
for tool in sox flac lame oggenc opusenc ffmpeg; do
  command -v "$tool" >/dev/null || missing "$tool is not installed"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
strict=yes
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Three seconds of stereo: several Ogg pages, MPEG frames and FLAC frames.
sox -n -r 44100 -c 2 -b 16 s16.wav synth 3 sine 440 sine 660 vol 0.5 2>/dev/null
sox -n -r 44100 -c 2 -b 32 -e floating-point sf.wav synth 3 sine 440 sine 550 vol 0.5 2>/dev/null
sox s16.wav -t wavpcm -e signed -b 24 ext.wav 2>/dev/null  # 24 bits: WAVE_FORMAT_EXTENSIBLE
ffmpeg -v error -y -i s16.wav -rf64 always rf64.wav
cp rf64.wav bw64.wav && printf 'BW64' | dd of=bw64.wav conv=notrunc status=none
sox s16.wav -e u-law ulaw.wav
sox s16.wav -e a-law alaw.wav
sox s16.wav -e ms-adpcm adpcm.wav
sox s16.wav -r 8000 -c 1 -e gsm-full-rate gsm.wav
flac -s -f s16.wav -o s.flac
oggenc -Q s16.wav -o s.ogg
opusenc --quiet s16.wav s.opus
lame --quiet --tt Title s16.wav s.mp3  # an ID3v2 tag, then a Xing frame and the frames
sox s16.wav s.aiff
sox sf.wav -t aifc -e floating-point f.aifc
sox s16.wav s.caf
sox sf.wav s.w64
# Each source, and the word its messages name it by (a WAVE file's: "WAVE", or our reader's
# chunks).
sources="s16.wav:data sf.wav:data ext.wav:data rf64.wav:data bw64.wav:data ulaw.wav:WAVE
alaw.wav:WAVE adpcm.wav:WAVE gsm.wav:WAVE s.flac:FLAC s.ogg:Ogg s.opus:Ogg\|Opus s.mp3:MP3
s.aiff:AIFF f.aifc:AIFF s.caf:CAF s.w64:W64"
for entry in $sources; do
  [ -s "${entry%%:*}" ] || fail "${entry%%:*} was not made"
  "$cli" "${entry%%:*}" whole.wav 2>err.txt || fail "${entry%%:*} whole: $(cat err.txt)"
done

refused() { # NAME FORMAT INPUT_AS_NAMED ARGUMENTS...
  local name=$1 format=$2 named=$3
  rm -f out.wav .out.wav*
  "$cli" "${@:4}" out.wav 2>err.txt
  local status=$?
  [ "$status" -eq 1 ] || { fail "$name: exit status $status"; return; }
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: not one line: $(cat err.txt)"
  grep -q "^sonoflex-cli: $named: .*$format" err.txt ||
    fail "$name: the message names not the file and $format: $(cat err.txt)"
  # Where nothing but the headers is there to be read, the reason is always our own.
  [ "$strict" = yes ] && grep -q 'basic_string\|substr\|std::\|libsndfile\|what()' err.txt &&
    fail "$name: a library's text: $(cat err.txt)"
  [ ! -e out.wav ] || fail "$name: an output was left"
  local left=(.out.wav*)
  [ ! -e "${left[0]}" ] || fail "$name: a temporary output was left"
}

# The truncation table of one source: in the headers, 24 points over the file, and inside the
# last block; then, where the source is the first of its magic, its first 0 to 64 bytes, and
# its magic followed by zeros.
cuts_of() { # FILE FORMAT SHORT_TOO
  local file=$1 format=$2 ext=${1##*.}
  local size cut n magic=12
  size=$(stat -c %s "../$file")
  local cuts="10 30 60 100"
  for i in $(seq 1 24); do cuts="$cuts $((size * i / 25))"; done
  cuts="$cuts $((size - 100)) $((size - 10)) $((size - 1))"
  strict=no
  for cut in $cuts; do
    head -c "$cut" "../$file" >"cut.$ext"
    refused "$file cut at $cut of $size" "$format" "cut.$ext" "cut.$ext"
    refused "$file cut at $cut of $size, piped" "$format" "standard input" - <"cut.$ext"
  done
  [ "$3" = yes ] || return
  [ "$ext" = w64 ] && magic=16
  strict=yes
  for n in $(seq 0 64); do
    head -c "$n" "../$file" >"short.$ext"
    refused "the first $n bytes of $file" "$format" "short.$ext" "short.$ext"
    [ "$n" -gt "$magic" ] || continue  # up to there the same bytes as the file's start
    { head -c "$magic" "../$file"; head -c 64 /dev/zero; } | head -c "$n" >"zero.$ext"
    refused "$n bytes of $file's magic and zeros" "$format" "zero.$ext" "zero.$ext"
  done
}
# A source a core at a time, each in a folder of its own.
cores=$(nproc 2>/dev/null || echo 2)
wave_words='WAVE\|RF64\|BW64\|chunk'
for entry in $sources; do
  file=${entry%%:*} format=${entry#*:}
  [ "${file##*.}" = wav ] && format=$wave_words
  short=yes
  case $file in sf.wav | ext.wav | alaw.wav | adpcm.wav | gsm.wav) short=no ;; esac
  while [ "$(jobs -rp | wc -l)" -ge "$cores" ]; do wait -n; done
  mkdir "at.$file"
  (cd "at.$file" && cuts_of "$file" "$format" "$short" >report.txt) &
done
wait
cat at.*/report.txt
failures=$((failures + $(cat at.*/report.txt | grep -c '^FAIL')))

# A FLAC whose STREAMINFO counts 1000 frames fewer than it holds is refused with both counts.
python3 - <<'EOF'
b = bytearray(open('s.flac', 'rb').read())
total = ((b[21] & 15) << 32 | int.from_bytes(b[22:26], 'big')) - 1000
b[21] = (b[21] & 0xF0) | total >> 32
b[22:26] = (total & 0xFFFFFFFF).to_bytes(4, 'big')
open('fewer.flac', 'wb').write(b)
EOF
refused "a FLAC that counts fewer frames" "FLAC: STREAMINFO says the sound has 131300 frames, but its frames hold 132300" fewer.flac fewer.flac
refused "a FLAC that counts fewer frames, piped" "FLAC: STREAMINFO says the sound has 131300" "standard input" - <fewer.flac

# Headers that claim what the file cannot hold: an AIFF of 1000 channels over a stereo file's
# bytes, one of none, and a W64 format of no sample rate.
python3 - <<'EOF'
import struct
b = open('s.aiff', 'rb').read()
i = 12
while b[i:i + 4] != b'COMM':
    i += 8 + struct.unpack('>I', b[i + 4:i + 8])[0]
for channels, name in ((1000, 'many.aiff'), (0, 'none.aiff')):
    c = bytearray(b)
    c[i + 8:i + 10] = struct.pack('>H', channels)
    open(name, 'wb').write(c)
w = bytearray(open('s.w64', 'rb').read())
i = w.index(b'fmt ')
w[i + 24 + 4:i + 24 + 8] = bytes(4)
open('norate.w64', 'wb').write(w)
EOF
refused "1000 channels" "AIFF: the data ends early: 264 of the 132300 frames the header promises" many.aiff many.aiff
refused "no channels" "AIFF: COMM says numChannels = 0" none.aiff none.aiff
refused "no sample rate" "W64: fmt  says SampleRate = 0" norate.w64 norate.w64

[ "$failures" -eq 0 ] && echo "PASS" && exit 0
echo "$failures failures"
exit 1
