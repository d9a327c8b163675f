/*
 * Range checking and a clamped read for frame sources, built on FrameCount and Read alone.
 */
#include "sound/FrameSource.h"

#include <algorithm>

#include "sound/Errors.h"

void IFrameSource::CheckRange(uint64_t First, uint64_t Count) const {
  const uint64_t Frames = FrameCount();
  // Subtracting rather than adding keeps First + Count from overflowing.
  if (First > Frames || Count > Frames - First) {
    Raise(errors::TFramesOutOfRange{First, Count, Frames});
  }
}

uint64_t IFrameSource::ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) {
  const uint64_t Frames = FrameCount();
  const uint64_t n = First >= Frames ? 0 : std::min(Count, Frames - First);
  Read(First, n, Out);
  return n;
}
