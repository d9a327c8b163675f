/*
 * Counts whole frames and reads or writes single integer samples over a sound's interleaved bytes.
 * Positions come from SamplePosition, the sample width from the format, and each width goes to its
 * own TSampleCodec.
 */
#include "sound/AudioFormat.h"

#include <algorithm>

#include "sound/Errors.h"
#include "sound/SampleCodec.h"

uint64_t WholeFrames(TSoundFormat Format, uint64_t Bytes) {
  const uint64_t Size = Format.FrameBytes();
  // A format with no channels or zero width has FrameBytes 0. An empty sound then raises the 0/0
  // error, and any other byte count raises division by zero.
  if (Size == 0) {
    if (Bytes == 0) Raise(errors::TInvalidFloatingPointOperation{});
    Raise(errors::TFloatingPointDivisionByZero{});
  }
  return Bytes / Size;
}

uint64_t FrameCount(const TSoundData& Sound) {
  return WholeFrames(Sound.Format(), Sound.Data.size());
}

int32_t GetSample(uint64_t Frame, unsigned Channel, const TSoundData& Sound) {
  // For stereo 16-bit samples, frame 10, channel 1 starts at byte 10*4 + 1*2 = 42.
  const uint8_t* p = Sound.Data.data() + SamplePosition(Sound, Frame, Channel);
  switch (BytesPerSample(Sound)) {
    case 1:
      return TSampleCodec<1>::Load(p);
    case 2:
      return TSampleCodec<2>::Load(p);
    case 3:
      return TSampleCodec<3>::Load(p);
    // Any width other than 1 to 3 bytes is handled by the 4-byte codec.
    default:
      return TSampleCodec<4>::Load(p);
  }
}

void SetSample(uint64_t Frame, unsigned Channel, TSoundData& Sound, int32_t Value) {
  uint8_t* p = Sound.Data.data() + SamplePosition(Sound, Frame, Channel);
  switch (BytesPerSample(Sound)) {
    case 1:
      return TSampleCodec<1>::Store(p, Value);
    case 2:
      return TSampleCodec<2>::Store(p, Value);
    case 3:
      return TSampleCodec<3>::Store(p, Value);
    default:
      return TSampleCodec<4>::Store(p, Value);
  }
}
