/*
 * Formats a frame position as clock text, hours shown only from one hour up; the two-argument form
 * always keeps the milliseconds.
 */
#include "sound/TimeText.h"

#include <cstdio>

std::string TimeText(uint64_t Frame, uint32_t Rate) {
  return TimeText(Frame, Rate, false);
}

std::string TimeText(uint64_t Frame, uint32_t Rate, bool WholeSeconds) {
  // Frames held in memory are fewer than 2^48: times 1000 still fits.
  const uint64_t Ms = Rate == 0 ? 0 : Frame * 1000 / Rate;
  // Hours never wrap, so 100 hours prints as 100:00:00; Ms 3723004 gives 1:02:03, then .004 below.
  const uint64_t Hours = Ms / 3'600'000, Minutes = Ms / 60'000 % 60, Seconds = Ms / 1000 % 60;
  char Text[48];
  int Length = Hours ? std::snprintf(Text, sizeof Text, "%llu:%02llu:%02llu",
                                     static_cast<unsigned long long>(Hours),
                                     static_cast<unsigned long long>(Minutes),
                                     static_cast<unsigned long long>(Seconds))
                     : std::snprintf(Text, sizeof Text, "%llu:%02llu",
                                     static_cast<unsigned long long>(Minutes),
                                     static_cast<unsigned long long>(Seconds));
  // WholeSeconds drops the suffix only at an exact second: 96000 frames at 48000 give 0:02, 72000
  // give 0:01.500.
  if (!WholeSeconds || Ms % 1000 != 0) {
    Length += std::snprintf(Text + Length, sizeof Text - static_cast<size_t>(Length), ".%03llu",
                            static_cast<unsigned long long>(Ms % 1000));
  }
  return std::string(Text, static_cast<size_t>(Length));
}
