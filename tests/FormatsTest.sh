#!/usr/bin/env bash
# The batch program reads every format through the real encoders' files, made here: FLAC, AIFF,
# W64, CAF and µ-law/A-law WAVE decode bit for bit as the reference decoders (flac -d, sox) do,
# ADPCM close to ffmpeg's, Vorbis, Opus and MP3 to their exact length and close to their own
# reference decoders; a pipe gives what the file gives; bad input of each kind is one line
# naming the file and the format, exit 1, and no output.
# FormatsTest.sh BUILD_DIR
set -uo pipefail
# The C.UTF-8 locale, which every libc has, whatever the caller's: the tools read and write
# text (tags, titles, names) in the locale's encoding.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
cli=$(realpath "$1")/cli/sonoflex-cli
missing() {
  if [ -n "${SONOFLEX_REQUIRE_TOOLS:-}" ]; then echo "FAIL: $1"; exit 1; fi
  echo "SKIP: $1"
  exit 77
}
for tool in sox flac lame oggenc oggdec opusenc opusdec ffmpeg python3; do
  command -v "$tool" >/dev/null || missing "$tool is not installed"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The data chunk of a WAVE file (ours: a plain header, chunks in order), as raw bytes.
cat >data.py <<'EOF'
import struct, sys
b = open(sys.argv[1], 'rb').read()
i = 12
while i + 8 <= len(b):
    n = struct.unpack('<I', b[i + 4:i + 8])[0]
    if b[i:i + 4] == b'data':
        sys.stdout.buffer.write(b[i + 8:i + 8 + n])
        break
    i += 8 + n + (n & 1)
EOF
# Compares two raw sample files of one type: same count, and every sample within a tolerance
# (0 for bit for bit, which cmp does faster).
cat >close.py <<'EOF'
import array, sys
kind, a, b, tol = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
x, y = array.array(kind, open(a, 'rb').read()), array.array(kind, open(b, 'rb').read())
if len(x) != len(y):
    sys.exit(f'{len(x)} samples, the reference has {len(y)}')
worst = max((abs(p - q) for p, q in zip(x, y)), default=0)
if worst > tol:
    sys.exit(f'a sample differs by {worst}, more than {tol}')
EOF
data() { python3 data.py "$1"; }

# The sources: a mix of tones, at full scale's edge, of every layout the formats are tried with.
sox -n -r 44100 -c 2 -b 16 s16.wav synth 1.3 sine 440 sine 660 vol 0.9 2>/dev/null
sox -n -r 96000 -c 1 -b 24 s24.wav synth 0.7 sine 1000 vol 0.9 2>/dev/null
sox -n -r 8000 -c 6 -b 16 s6.wav synth 0.5 sine 200 sine 300 sine 400 sine 500 sine 600 \
  sine 700 vol 0.9 2>/dev/null
sox -n -r 22050 -c 1 -b 8 s8.wav synth 0.4 sine 330 vol 0.9 2>/dev/null
sox -n -r 48000 -c 2 -b 32 -e floating-point sf.wav synth 0.5 sine 440 sine 550 vol 0.9 2>/dev/null

# Lossless: the decode is the reference decoder's, byte for byte, through a file, a reverse of
# the reverse (read backwards), and a pipe.
check_exact() { # NAME FILE REFERENCE_RAW
  local name=$1 file=$2 ref=$3
  "$cli" "$file" out.wav 2>err.txt || { fail "$name: $(cat err.txt)"; return; }
  data out.wav >got.raw
  cmp -s got.raw "$ref" || fail "$name: the samples differ from the reference decoder's"
  "$cli" "$file" back.wav reverse reverse 2>err.txt || { fail "$name reversed: $(cat err.txt)"; return; }
  cmp -s back.wav out.wav || fail "$name: reversed twice, it is not the sound it was"
  "$cli" - piped.wav reverse <"$file" 2>err.txt || { fail "$name piped: $(cat err.txt)"; return; }
  "$cli" "$file" filed.wav reverse 2>/dev/null
  cmp -s piped.wav filed.wav || fail "$name: a pipe gives other samples than the file"
}
raw16() { sox "$1" -t raw -e signed -b 16 -L -; }
for src in s16 s24 s6 s8; do
  flac -s -f "$src.wav" -o "$src.flac" 2>/dev/null
  flac -s -d -c --force-raw-format --endian=little --sign=signed "$src.flac" >"$src.flac.raw"
  if [ "$src" = s8 ]; then
    # Our 8-bit samples are unsigned, as WAVE holds them.
    sox -t raw -r 22050 -c 1 -e signed -b 8 "$src.flac.raw" -t raw -e unsigned -b 8 "$src.u8"
    mv "$src.u8" "$src.flac.raw"
  fi
  check_exact "FLAC $src" "$src.flac" "$src.flac.raw"
done
for src in s16 s24 s8 sf; do
  for type in aiff w64 caf; do
    [ "$type.$src" = aiff.sf ] && continue  # AIFF holds no floats; AIFF-C does, sox writes none
    sox "$src.wav" "$src.$type"
    data "$src.wav" >"$src.raw"
    check_exact "$type $src" "$src.$type" "$src.raw"
  done
done
# µ-law and A-law WAVE as 16-bit samples, as sox decodes them.
for enc in u-law a-law; do
  sox s16.wav -e "$enc" "$enc.wav"
  raw16 "$enc.wav" >"$enc.raw"
  check_exact "WAVE $enc" "$enc.wav" "$enc.raw"
done
# ADPCM: independent decoders round their predictions their own way; ffmpeg's and libsndfile's
# differ by a few tens of steps of 32768 (75 at most for MS ADPCM here): 128 is the bound.
for enc in ima-adpcm ms-adpcm; do
  sox s16.wav -e "$enc" "$enc.wav"
  ffmpeg -v error -y -i "$enc.wav" -f s16le "$enc.raw"
  "$cli" "$enc.wav" out.wav 2>err.txt || { fail "$enc: $(cat err.txt)"; continue; }
  data out.wav >got.raw
  # ffmpeg gives a last block's padding; the sound is as long as the fact chunk says.
  head -c "$(stat -c %s got.raw)" "$enc.raw" >ref.raw
  msg=$(python3 close.py h got.raw ref.raw 128 2>&1) || fail "$enc against ffmpeg: $msg"
  [ "$(stat -c %s got.raw)" -ge $((44100 * 13 / 10 * 4 - 4096)) ] || fail "$enc: too short"
done

# Lossy: 32-bit floats, exactly as long as the source, close to the reference decoder.
frames() { sox --i -s "$1"; }
check_lossy() { # NAME FILE FRAMES REFERENCE_F32 TOLERANCE
  local name=$1 file=$2 n=$3 ref=$4 tol=$5
  "$cli" "$file" out.wav 2>err.txt || { fail "$name: $(cat err.txt)"; return; }
  data out.wav >got.raw
  local channels
  channels=$(python3 -c "import struct;print(struct.unpack('<H',open('out.wav','rb').read()[22:24])[0])")
  [ "$(stat -c %s got.raw)" -eq $((n * channels * 4)) ] ||
    fail "$name: $(($(stat -c %s got.raw) / channels / 4)) frames instead of $n"
  msg=$(python3 close.py f got.raw "$ref" "$tol" 2>&1) || fail "$name: $msg"
  "$cli" - piped.wav <"$file" 2>err.txt || { fail "$name piped: $(cat err.txt)"; return; }
  cmp -s piped.wav out.wav || fail "$name: a pipe gives other samples than the file"
  "$cli" "$file" back.wav reverse 2>err.txt || { fail "$name reversed: $(cat err.txt)"; return; }
  python3 - back.wav out.wav "$channels" <<'EOF' || fail "$name: the reverse is not the sound backwards"
import array, sys
def data(p):
    import struct
    b = open(p, 'rb').read(); i = 12
    while True:
        n = struct.unpack('<I', b[i + 4:i + 8])[0]
        if b[i:i + 4] == b'data': return array.array('f', b[i + 8:i + 8 + n])
        i += 8 + n + (n & 1)
c = int(sys.argv[3]); r, f = data(sys.argv[1]), data(sys.argv[2])
frames = [f[i:i + c] for i in range(0, len(f), c)][::-1]
sys.exit(0 if r == array.array('f', [s for fr in frames for s in fr]) else 1)
EOF
}
for src in s16 s6; do
  n=$(frames "$src.wav")
  # MP3: LAME's delay and padding are honoured; mpg123 and ffmpeg differ in the last bits.
  lame --quiet "$src.wav" "$src.mp3" 2>/dev/null || { [ "$src" = s6 ] && continue; }
  if [ -f "$src.mp3" ]; then
    ffmpeg -v error -y -i "$src.mp3" -f f32le ref.f32
    check_lossy "MP3 $src" "$src.mp3" "$n" ref.f32 0.0001
  fi
  # Vorbis: oggdec is libvorbis itself, in 16 bits: its rounding is the tolerance.
  oggenc -Q "$src.wav" -o "$src.ogg" 2>/dev/null
  oggdec -Q -R -b 16 -o ref.s16 "$src.ogg"
  sox -t raw -r 8000 -c 1 -e signed -b 16 -L ref.s16 -t raw -e floating-point -b 32 -L ref.f32
  check_lossy "Vorbis $src" "$src.ogg" "$n" ref.f32 0.0001
done
# Opus at its own 48 kHz, where opusdec is libopus as ours is (within 0.0001), and an 8 kHz
# source, which libopus decodes at 8 kHz for us while opusdec resamples its 48 kHz decode: the
# two differ by up to 0.05 of full scale there, so only a gross fault shows.
sox s16.wav -r 48000 s48.wav
sox s6.wav -c 2 s8k.wav
for src in s48 s8k; do
  rate=$(sox --i -r "$src.wav")
  tol=0.0001
  [ "$src" = s8k ] && tol=0.1
  opusenc --quiet "$src.wav" "$src.opus"
  opusdec --quiet --float --rate "$rate" "$src.opus" ref.wav 2>/dev/null
  data ref.wav >ref.f32
  check_lossy "Opus $src" "$src.opus" "$(frames "$src.wav")" ref.f32 "$tol"
done

# Bad input: one line that names the file and the format, exit 1, no output left.
check_refused() { # FILE FORMAT
  local file=$1 format=$2
  rm -f bad.wav
  "$cli" "$file" bad.wav 2>err.txt
  local status=$?
  [ "$status" -eq 1 ] || fail "$file: exit status $status"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$file: not one line: $(cat err.txt)"
  grep -q "$file: $format" err.txt || fail "$file: the message does not name file and format: $(cat err.txt)"
  [ ! -e bad.wav ] || fail "$file: an output was left"
  ls -a | grep -q '^\.bad' && fail "$file: a temporary output was left"
}
head -c $(($(stat -c %s s16.flac) / 2)) s16.flac >cut.flac
check_refused cut.flac "FLAC: the data ends early"
lame --quiet s16.wav whole.mp3
python3 - <<'EOF'
b = bytearray(open('whole.mp3', 'rb').read())
for i in range(len(b) // 2, len(b) // 2 + 400):
    b[i] = (b[i] * 7 + 13) & 255
open('corrupt.mp3', 'wb').write(b)
EOF
check_refused corrupt.mp3 "MP3: the data ends early"
sox -n -r 22050 -c 1 -b 16 other.wav synth 0.3 sine 300 2>/dev/null
oggenc -Q other.wav -o other.ogg
cat s16.ogg other.ogg >chained.ogg
check_refused chained.ogg "Ogg Vorbis: a second stream begins at offset $(stat -c %s s16.ogg) (1 channel at 22050 Hz), the first has 2 channels at 44100 Hz"
: >empty.flac
check_refused empty.flac "The name says FLAC, but the file is empty"
# Bytes no format begins, named MP3: the name's format is named, not WAVE's reasons.
printf 'junk%.0s' $(seq 50) >junk.mp3
check_refused junk.mp3 'The name says MP3, but the file begins with "junk", as no format read here does'
# Named WAVE, or nothing: WAVE's own reasons stay.
: >empty.wav
check_refused empty.wav "The file is too short for a WAVE file: 0 bytes"
# Noise after the magic: its first block header says whatever it says, in our words.
{ printf 'fLaC'; head -c 5000 /dev/urandom; } >noise.flac
check_refused noise.flac "FLAC: "
grep -q libsndfile err.txt && fail "noise.flac: the library's words: $(cat err.txt)"

# ffmpeg writes a comment as DESCRIPTION: it is the comment of every copy, as ffprobe reads it.
for src in flac ogg opus; do
  ffmpeg -v error -y -i s16.wav -metadata comment="Recorded live, take 1" "described.$src"
  for type in flac ogg mp3; do
    "$cli" "described.$src" "copy.$type" 2>err.txt || { fail "$src to $type: $(cat err.txt)"; continue; }
    got=$(ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 "copy.$type" |
      grep -i '^TAG:comment=' | head -1)
    [ "${got#*=}" = "Recorded live, take 1" ] || fail "$src to $type: the comment is \"${got#*=}\""
  done
done

[ "$failures" -eq 0 ] && echo "PASS" && exit 0
exit 1
