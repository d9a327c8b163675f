// A run of frames of a sound: the passage a command works on when one is selected.
#pragma once

#include <cstdint>

struct TPassage {
  uint64_t First = 0;
  uint64_t Count = 0;

  constexpr uint64_t End() const { return First + Count; }
  friend constexpr bool operator==(const TPassage&, const TPassage&) = default;
};
