#include "transform/Operations.h"

#include <array>
#include <limits>

namespace {

std::unique_ptr<IFrameSource> ReverseStage(std::unique_ptr<IFrameSource> Input, unsigned, size_t) {
  return Reversed(std::move(Input));
}

const std::array<TOperationInfo, 3> Table = {{
    {.Word = "reverse",
     .RandomAccess = true,
     .KeepsTail = true,
     .Frames = ReversedFrames,
     .Stage = ReverseStage,
     .EnglishLabel = "reverse",
     .RussianLabel = "обращение",
     .EnglishHelp = "play the sound backwards",
     .RussianHelp = "обратить звучание"},
    {.Word = "speed-up",
     .MinFactor = 2,
     .MaxFactor = 5,
     .Frames = SpedUpFrames,
     .Stage = SpedUp,
     .EnglishLabel = "speed-up",
     .RussianLabel = "ускорение",
     .EnglishHelp = "K times faster and higher, keeping every K-th frame (K from 2 to 5)",
     .RussianHelp = "ускорить звучание в K раз (K от 2 до 5), оставляя каждый K-й кадр"},
    {.Word = "slow-down",
     .MinFactor = 2,
     .MaxFactor = 5,
     .Frames = SlowedDownFrames,
     .Stage = SlowedDown,
     .EnglishLabel = "slow-down",
     .RussianLabel = "замедление",
     .EnglishHelp = "K times slower and lower, interpolating between frames (K from 2 to 5)",
     .RussianHelp = "замедлить звучание в K раз (K от 2 до 5), интерполируя между кадрами"},
}};

}  // namespace

std::span<const TOperationInfo> Operations() {
  return Table;
}

const TOperationInfo* FindOperation(std::string_view Word) {
  for (const TOperationInfo& Row : Table) {
    if (Row.Word == Word) return &Row;
  }
  return nullptr;
}

uint64_t ReversedFrames(uint64_t F, size_t, unsigned) {
  return F;
}

uint64_t SpedUpFrames(uint64_t F, size_t, unsigned K) {
  return F / K;
}

uint64_t SlowedDownFrames(uint64_t F, size_t FrameSize, unsigned K) {
  if (FrameSize != 0 && F > std::numeric_limits<uint64_t>::max() / FrameSize / K) {
    Raise(errors::TTooManyFrames{F, FrameSize, K});
  }
  return F * K;
}
