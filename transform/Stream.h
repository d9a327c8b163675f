// Transforms of a sound of any size in bounded memory: a chain of frame sources, one stage per
// operation over the source below it, each serving any range of its frames from the range of
// its input that it needs. The window's whole-sound transforms run these same stages, so a
// chain read in any blocks gives the bytes of those transforms applied one after another.
//
//   auto Chain = MemorySource(Format, Bytes);
//   Chain = SlowedDown(Reversed(std::move(Chain)), 3);
//   Chain->Read(0, Chain->FrameCount(), Out);  // or front to back in blocks
//   const std::vector<uint8_t> Tail = Chain->Tail();  // the sound's last bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sound/FrameSource.h"
#include "sound/Transfer.h"
#include "transform/Kernels.h"

// Scratch memory a stage holds at most (besides K frames for slow down): a chain of n stages
// holds n times this, whatever the sound's size and however much is read at once.
inline constexpr size_t StageScratchBytes = TransferBlockBytes;

// The frames of Bytes, which must outlive the source; bytes past the last whole frame are its
// tail. A format without channels or width raises the errors WholeFrames gives a format that was
// never loaded.
std::unique_ptr<IFrameSource> MemorySource(TSoundFormat Format, std::span<const uint8_t> Bytes);

// Input backwards: frame i is input frame FrameCount - 1 - i; the input's tail stays the tail.
std::unique_ptr<IFrameSource> Reversed(std::unique_ptr<IFrameSource> Input);

// K times faster (2 to 5): frame i is input frame i x K, FrameCount / K frames, no tail.
// Scratch: the most memory the stage holds for its work (a frame or two more where a frame is
// larger); a long chain gives each stage less, so the whole chain stays small.
std::unique_ptr<IFrameSource> SpedUp(std::unique_ptr<IFrameSource> Input, unsigned K,
                                     size_t Scratch = StageScratchBytes);

// K times slower (2 to 5): frames i x K .. i x K + K - 1 lie on the line from input frame i to
// i + 1, and the last input frame holds for K frames; FrameCount x K frames, no tail.
std::unique_ptr<IFrameSource> SlowedDown(std::unique_ptr<IFrameSource> Input, unsigned K,
                                         size_t Scratch = StageScratchBytes);

// The stages of a chain over the source they are given.
using TChainMaker = std::function<std::unique_ptr<IFrameSource>(std::unique_ptr<IFrameSource>)>;

// Input with only its frames [First, End) put through Chain (End none: to the input's end; past
// it: clamped there): the frames before and after the passage are the input's, and the input's
// tail stays the tail. A passage that would be empty, starting at or after the input's end, raises
// PassagePastEnd; of an input of unknown length, when its end shows. Read front to back, the input
// is read front to back too, so a pipe streams as it does without a passage.
std::unique_ptr<IFrameSource> Spliced(std::unique_ptr<IFrameSource> Input, uint64_t First,
                                      std::optional<uint64_t> End, const TChainMaker& Chain);

// The frames the stages make of F input frames of FrameSize bytes with factor K: the operations'
// rows give these as theirs, so that a row and its stage cannot disagree.
uint64_t ReversedFrames(uint64_t F, size_t FrameSize, unsigned K);
uint64_t SpedUpFrames(uint64_t F, size_t FrameSize, unsigned K);
// Raises TooManyFrames when the result's bytes would not fit 64 bits.
uint64_t SlowedDownFrames(uint64_t F, size_t FrameSize, unsigned K);

// Refuses a speed factor outside 2..5 (BadFactor), as SpedUp and SlowedDown do.
void CheckFactor(unsigned K);
