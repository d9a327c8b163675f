// The operations, a row each: everything the batch program's command line, help, chain and
// progress need to know of one. Nothing else lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "sound/Errors.h"
#include "transform/Stream.h"

struct TOperationInfo {
  std::string_view Word;  // on the command line
  // The factor it takes, from MinFactor to MaxFactor; both 0 for none.
  unsigned MinFactor = 0, MaxFactor = 0;
  // Reads its input out of order (so a pipe must be spooled first).
  bool RandomAccess = false;
  // A trailing partial frame of its input survives it.
  bool KeepsTail = false;
  // The frames it makes of F frames of FrameSize bytes with factor K.
  uint64_t (*Frames)(uint64_t F, size_t FrameSize, unsigned K) = nullptr;
  // Its stage over Input, with at most Scratch bytes of working memory.
  std::unique_ptr<IFrameSource> (*Stage)(std::unique_ptr<IFrameSource> Input, unsigned K,
                                         size_t Scratch) = nullptr;
  // What the progress shows while it runs, and the help's line for it, in each language.
  std::string_view EnglishLabel, RussianLabel, EnglishHelp, RussianHelp;

  bool TakesFactor() const { return MaxFactor != 0; }
  std::string_view Label(TLanguage Language) const {
    return Language == TLanguage::Russian ? RussianLabel : EnglishLabel;
  }
  std::string_view Help(TLanguage Language) const {
    return Language == TLanguage::Russian ? RussianHelp : EnglishHelp;
  }
};

std::span<const TOperationInfo> Operations();
// The row of a command-line word; null for none.
const TOperationInfo* FindOperation(std::string_view Word);

// The frame counts the stages make, so that a row and its stage cannot disagree.
uint64_t ReversedFrames(uint64_t F, size_t FrameSize, unsigned K);
uint64_t SpedUpFrames(uint64_t F, size_t FrameSize, unsigned K);
// Raises TooManyFrames when the result's bytes would not fit 64 bits.
uint64_t SlowedDownFrames(uint64_t F, size_t FrameSize, unsigned K);
