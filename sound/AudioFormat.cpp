#include "sound/AudioFormat.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "sound/SampleCodec.h"

bool operator==(const TSampleBytes& a, const std::vector<uint8_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

uint64_t FrameCount(const TSoundData& Sound) {
  const uint64_t Size = FrameSize(Sound);
  if (Size == 0) {
    throw std::runtime_error(Sound.Data.empty() ? "Invalid floating point operation"
                                                : "Floating point division by zero");
  }
  return Sound.Data.size() / Size;
}

void CheckWaveDataSize(uint64_t Bytes) {
  if (Bytes > MaxWaveDataSize) {
    throw std::runtime_error("Звук слишком велик для файла WAVE: " + std::to_string(Bytes) +
                             " байт данных, а файл WAVE вмещает не более " +
                             std::to_string(MaxWaveDataSize));
  }
}

int32_t GetSample(uint64_t Frame, unsigned Channel, const TSoundData& Sound) {
  const uint8_t* p = Sound.Data.data() + SamplePosition(Sound, Frame, Channel);
  switch (BytesPerSample(Sound)) {
    case 1:
      return TSampleCodec<1>::Load(p);
    case 2:
      return TSampleCodec<2>::Load(p);
    case 3:
      return TSampleCodec<3>::Load(p);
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
