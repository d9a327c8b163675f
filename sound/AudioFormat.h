// The sound record and its sample codec: one sound in memory, with its format and the sample
// bytes exactly as they stand in a PCM WAVE data chunk (frames one after another, the channels
// of a frame interleaved, each sample a little-endian integer).
#pragma once

#include <cstdint>
#include <vector>

struct TSoundData {
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t BitsPerSample = 0;
  std::vector<uint8_t> Data;
};


// Container size of one sample: BitsPerSample rounded up to whole bytes (12 bits take 2).
constexpr unsigned BytesPerSample(const TSoundData& Sound) {
  return (Sound.BitsPerSample + 7u) / 8u;
}

constexpr uint64_t FrameSize(const TSoundData& Sound) {
  return uint64_t{Sound.Channels} * BytesPerSample(Sound);
}

// Whole frames in Data; a trailing partial frame does not count. A record that was never
// loaded (no channels or no width) raises the errors the user knows from the floating-point
// form of this division: "Floating point division by zero", or "Invalid floating point
// operation" when Data is empty as well (0 / 0).
uint64_t FrameCount(const TSoundData& Sound);

constexpr uint64_t SamplePosition(const TSoundData& Sound, uint64_t Frame, unsigned Channel) {
  return Frame * FrameSize(Sound) + uint64_t{Channel} * BytesPerSample(Sound);
}

// Single-sample access by frame and channel, for widths of 1 to 4 bytes. 8-bit samples are
// unsigned as WAVE stores them (the byte minus 128); wider ones are two's complement. Indices
// are not checked: Frame < FrameCount and Channel < Channels are the caller's to keep.
int32_t GetSample(uint64_t Frame, unsigned Channel, const TSoundData& Sound);

// Stores the low bytes of Value (plus 128 for 8-bit samples); the inverse of GetSample.
void SetSample(uint64_t Frame, unsigned Channel, TSoundData& Sound, int32_t Value);
