// A run of frames of a sound: the passage a command works on when one is selected, and the
// positions a person writes to name its ends.
#pragma once

#include <cstdint>
#include <string_view>

struct TPassage {
  uint64_t First = 0;
  uint64_t Count = 0;

  constexpr uint64_t End() const { return First + Count; }
  friend constexpr bool operator==(const TPassage&, const TPassage&) = default;
};

// A position in a sound as a person writes it: a time from the start, or a frame.
struct TTimePoint {
  bool IsFrame = false;
  uint64_t Value = 0;  // nanoseconds from the start, or the frame

  // The frame it names at SampleRate: a time goes to the nearest frame (a half goes up), as
  // sox's trim rounds it.
  uint64_t Frame(uint32_t SampleRate) const;
  friend constexpr bool operator==(const TTimePoint&, const TTimePoint&) = default;
};

// Text as a position: seconds ("1.5", "90"), minutes and seconds ("1:30.250"), hours, minutes
// and seconds ("1:02:03.5"), with up to 9 digits after the point; or a frame, with the suffix
// "f" ("44100f"). Seconds and minutes after a colon are below 60. Raises BadTime for any other
// text, one with signs or spaces included, and for a time beyond what 64 bits of nanoseconds hold.
TTimePoint ParseTime(std::string_view Text);
