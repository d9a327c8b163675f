#!/usr/bin/env bash
# The batch program's files in every type, read back by other programs as a listener's would
# read them: ffprobe finds the rate, channels and length; the lossless types decode (flac -d,
# sox) to exactly the samples of the WAVE result of the same job; standard output streams the
# types that can be streamed; and what a type cannot hold leaves nothing behind.
set -uo pipefail
# The C.UTF-8 locale, which every libc has, whatever the caller's: the tools read and write
# text (tags, titles, names) in the locale's encoding.
unset LANGUAGE "${!LC_@}"
export LANG=C.UTF-8
Cli=$1
for Tool in ffmpeg ffprobe sox flac mpg123; do
  if ! command -v "$Tool" >/dev/null; then
    if [ -n "${SONOFLEX_REQUIRE_TOOLS:-}" ]; then echo "FAIL: $Tool is missing"; exit 1; fi
    echo "SKIP: $Tool is missing"
    exit 77
  fi
done
Dir=$(mktemp -d)
trap 'rm -rf "$Dir"' EXIT
cd "$Dir" || exit 1
Failed=0
fail() {
  echo "FAIL: $*"
  Failed=1
}
probe() {  # FILE ENTRY: one stream entry as ffprobe reads it
  ffprobe -v error -select_streams a:0 -show_entries "stream=$2" -of csv=p=0 "$1"
}
frames() {  # FILE: the frames ffmpeg decodes
  ffmpeg -nostdin -v error -i "$1" -f s32le - | wc -c | awk -v c="$(probe "$1" channels)" '{print $1 / 4 / c}'
}

sox -n -r 44100 -c 2 -b 16 s16.wav synth 1.5 sine 440 sine 660 gain -3
sox -n -r 48000 -c 2 -b 24 s24.wav synth 1.3 sine 440 sine 550 gain -1
sox -n -r 22050 -c 1 -b 8 s8.wav synth 1.1 sine 300 gain -2
sox -n -r 48000 -c 6 -b 16 s6.wav synth 0.7 sine 440 gain -3

# Input, output, operations; the result's rate and channels are the input's, its length that
# of the same job written as WAVE (exactly for the lossless types, within an encoder's frame
# for the lossy ones).
while read -r In Out Ops <&3; do
  [ -n "$In" ] || continue
  Ref=ref-${Out%.*}.wav
  # shellcheck disable=SC2086 # the operations are words
  "$Cli" "$In" "$Ref" $Ops || { fail "$In -> $Ref"; continue; }
  # shellcheck disable=SC2086
  if ! "$Cli" "$In" "$Out" $Ops 2>err; then
    fail "$In -> $Out $Ops: $(cat err)"
    continue
  fi
  [ "$(probe "$Out" sample_rate)" = "$(probe "$In" sample_rate)" ] ||
    fail "$Out: rate $(probe "$Out" sample_rate)"
  [ "$(probe "$Out" channels)" = "$(probe "$In" channels)" ] ||
    fail "$Out: channels $(probe "$Out" channels)"
  Want=$(frames "$Ref")
  Got=$(frames "$Out")
  case ${Out,,} in
    *.flac | *.aif*)
      [ "$Got" = "$Want" ] || fail "$Out: $Got frames, not $Want"
      if [ "${Out##*.}" = flac ] || [ "${Out##*.}" = FLAC ]; then
        flac -d -s -f -o dec.wav "$Out" && Decoded=dec.wav || fail "flac -d $Out"
      else
        Decoded=$Out
      fi
      cmp -s <(sox "$Decoded" -t s32 -) <(sox "$Ref" -t s32 -) ||
        fail "$Out does not decode to the samples of $Ref"
      ;;
    *)
      # Encoders pad to whole blocks (MP3's 1152 frames, Opus's 20 ms) and some readers keep
      # it; ffmpeg drops the short last block of some Vorbis streams.
      awk -v g="$Got" -v w="$Want" -v r="$(probe "$In" sample_rate)" \
        'BEGIN { exit !(g >= w - 0.01 * r && g <= w + 0.06 * r) }' ||
        fail "$Out: $Got frames, not about $Want"
      ;;
  esac
done 3<<'TABLE'
s16.wav o16.flac reverse
s24.wav o24.flac slow-down 2
s8.wav o8.flac speed-up 3
s6.wav o6.flac reverse
s16.wav o16.aiff reverse
s24.wav o24.aif speed-up 2
s8.wav o8.aifc reverse
s16.wav o16.ogg reverse
s6.wav o6.oga speed-up 2
s24.wav o24.opus slow-down 2
s6.wav o6.opus reverse
s16.wav o16.mp3 reverse
s8.wav o8.mp3 slow-down 3
s16.wav O16.FLAC reverse
TABLE

# Standard output: every type that streams, front to back into a pipe.
for Type in flac ogg opus mp3; do
  In=s16.wav
  [ "$Type" = opus ] && In=s24.wav
  "$Cli" "$In" - --type "$Type" reverse 2>err | cat >"piped.$Type" || fail "- --type $Type: $(cat err)"
  [ "$(probe "piped.$Type" sample_rate)" = "$(probe "$In" sample_rate)" ] ||
    fail "piped $Type: rate $(probe "piped.$Type" sample_rate)"
done
cmp -s <(sox piped.flac -t s32 -) <(sox ref-o16.wav -t s32 -) ||
  fail "piped FLAC does not decode to the samples of the file"
# MP3 on a pipe is the file's very bytes: LAME's header, which holds the encoder's delay and
# padding and is finished last, comes first, so ffmpeg and mpg123 decode it to the sound's
# length, its onset on the source's frame (a header left blank plays 2,257 frames of silence).
first_loud() {  # 16-bit mono on standard input: the first frame past a quarter of full scale
  od -An -td2 -v -w2 | awk '!found && ($1 > 8192 || $1 < -8192) { print NR - 1; found = 1 } END { if (!found) print "none" }'
}
sox -n -r 44100 -c 1 -b 16 onset.wav synth 1 sine 1000 gain -100 : synth 1 sine 1000 gain -6
"$Cli" onset.wav onset.mp3 || fail "onset.wav -> onset.mp3"
"$Cli" onset.wav - --type mp3 2>err | cat >onset-piped.mp3 || fail "MP3 to a pipe: $(cat err)"
cmp -s onset.mp3 onset-piped.mp3 || fail "MP3 on a pipe differs from the MP3 file"
Onset=$(sox onset.wav -t s16 - | first_loud)
for Decoder in "ffmpeg -nostdin -v error -i onset-piped.mp3 -f s16le -" "mpg123 -q -s onset-piped.mp3"; do
  # shellcheck disable=SC2086 # the decoder's words
  Length=$($Decoder | wc -c)
  [ "$Length" = $((2 * 88200)) ] || fail "${Decoder%% *}: MP3 from a pipe has $((Length / 2)) frames, not 88200"
  # shellcheck disable=SC2086
  Loud=$($Decoder | first_loud)
  [ "$Loud" != none ] && [ $((Loud - Onset)) -ge -8 ] && [ $((Loud - Onset)) -le 8 ] ||
    fail "${Decoder%% *}: MP3 from a pipe sounds at frame $Loud, the source at $Onset"
done
# AIFF finishes its header at the end: refused on a pipe, with nothing written to it.
if "$Cli" s16.wav - --type aiff 2>err | cat >piped.aiff; then fail "AIFF written to a pipe"; fi
[ ! -s piped.aiff ] || fail "AIFF refused on a pipe left $(stat -c %s piped.aiff) bytes in it"
grep -q "pipe" err || fail "AIFF on a pipe: $(cat err)"
# --type names the type whatever the name.
"$Cli" s16.wav out.bin --type flac && [ "$(probe out.bin codec_name)" = flac ] ||
  fail "--type flac: $(probe out.bin codec_name)"

# Channels beyond what a type holds: refused before anything is written, naming the types that
# can hold them, each at the rate it would take (Opus resamples 44.1 kHz to 48 kHz).
sox -n -r 44100 -c 10 -b 16 s10.wav synth 0.2 sine 440 gain -3
mkdir refused
while read -r In Out Holders <&3; do
  [ -n "$In" ] || continue
  if "$Cli" "$In" "refused/$Out" reverse 2>err; then fail "$Out written"; fi
  grep -qF "$Holders can hold it" err || fail "$Out: $(cat err)"
done 3<<'TABLE'
s10.wav x.flac WAVE, Ogg Vorbis, Opus, AIFF
s6.wav x.mp3 WAVE, FLAC, Ogg Vorbis, Opus, AIFF
TABLE
"$Cli" s16.wav refused/x.xyz 2>err
[ $? = 2 ] || fail "an unknown extension: $(cat err)"
[ -z "$(ls -A refused)" ] || fail "refusals left $(ls -A refused)"

# Quality: a lower one makes a smaller file.
"$Cli" s16.wav low.ogg --quality 0.1 && "$Cli" s16.wav high.ogg --quality 0.9 &&
  [ "$(stat -c %s low.ogg)" -lt "$(stat -c %s high.ogg)" ] || fail "--quality changes nothing"

[ "$Failed" = 0 ] && echo "PASS"
exit "$Failed"
