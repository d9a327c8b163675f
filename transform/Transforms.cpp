#include "transform/Transforms.h"

#include <algorithm>

#include "sound/Errors.h"
#include "sound/SampleBuffer.h"
#include "transform/Kernels.h"
#include "transform/Stream.h"

namespace {

// Samples between two progress reports at most, so the pump runs often however slow a step is.
constexpr uint64_t Chunk = 16384;

// Runs Body(Begin', End') over frames [Begin, End) in chunks of at most Chunk samples. Each
// frame does the work of one step for each of Channels channels: frame f done is step
// Channels x f, and every step from Begin on at which the percentage changes is reported in
// order, so the gauge shows exactly what a pass per channel, counting one step per frame,
// would show, and the pump never waits longer than one chunk.
template <class TBody>
void FrameLoop(TProgressCounter& Counter, uint64_t Begin, uint64_t End, unsigned Channels,
               TBody&& Body) {
  const uint64_t MaxChunk = std::max<uint64_t>(1, Chunk / Channels);
  for (uint64_t i = Begin; i < End;) {
    uint64_t Stop = std::min(End, i + MaxChunk);
    // End the chunk at the first frame that reaches the next change of the percentage.
    const uint64_t Next = Counter.Next();
    const uint64_t Reaching = Next / Channels + (Next % Channels != 0);
    if (Reaching < Stop) Stop = std::max(Reaching, i) + 1;
    Body(i, Stop);
    const uint64_t Step = (Stop - 1) * Channels;
    for (uint64_t n = Counter.Next(); n < Step; n = Counter.Next()) Counter.At(std::max(n, Begin));
    Counter.At(Step);
    i = Stop;
  }
}

}  // namespace

void Reverse(TSoundData& Sound, IProgressSink& Progress) {
  const uint64_t F = FrameCount(Sound);
  const uint64_t Half = F / 2;
  if (Half == 0) return;
  const uint64_t Size = FrameSize(Sound);
  TProgressCounter Counter(Progress, Sound.Channels * (Half - 1));
  uint64_t Swapped = 0;  // the frames [0, Swapped) and their mirrors have changed places
  try {
    FrameLoop(Counter, 0, Half, Sound.Channels, [&](uint64_t Begin, uint64_t End) {
      SwapMirroredFrames(Sound.Data.data(), F - 1, Begin, End, Size);
      Swapped = End;
    });
  } catch (...) {
    // Stopped (or failed) in its pump: the swaps done so far are swapped back, so the sound is
    // as it was, byte for byte.
    SwapMirroredFrames(Sound.Data.data(), F - 1, 0, Swapped, Size);
    throw;
  }
}

TSoundData SpeedUp(const TSoundData& Sound, unsigned K, IProgressSink& Progress, uint64_t Room) {
  const uint64_t F = FrameCount(Sound);
  CheckFactor(K);
  const uint64_t Step = FrameSize(Sound), Count = SpedUpFrames(F, Step, K), Size = Count * Step;
  TSoundData Result{Sound.Format(), NewSampleBuffer(Size + Room)};
  Result.Data.resize(Size);  // the room stays the buffer's: shrinking keeps the capacity
  if (Count == 0) return Result;
  // The batch program's stage over the held sound, paced as a pass per channel would be.
  const auto Stage = SpedUp(MemorySource(Sound.Format(), Sound.Data), K);
  TPagesAhead Pages(Result.Data.data(), Result.Data.size());
  TProgressCounter Counter(Progress, Sound.Channels * (Count - 1));
  FrameLoop(Counter, 0, Count, Sound.Channels, [&](uint64_t Begin, uint64_t End) {
    Pages.Reach(End * Step);
    Stage->Read(Begin, End - Begin, Result.Data.data() + Begin * Step);
  });
  return Result;
}

TSoundData SlowDown(const TSoundData& Sound, unsigned K, IProgressSink& Progress) {
  const uint64_t F = FrameCount(Sound);
  CheckFactor(K);
  const uint64_t Step = FrameSize(Sound), Size = SlowedDownFrames(F, Step, K) * Step;
  TSoundData Result{Sound.Format(), NewSampleBuffer(Size)};
  if (F == 0) return Result;
  const auto Stage = SlowedDown(MemorySource(Sound.Format(), Sound.Data), K);
  const uint64_t Last = F - 1;
  uint8_t* Out = Result.Data.data();
  TPagesAhead Pages(Out, Result.Data.size());
  TProgressCounter Counter(Progress, Sound.Channels * Last);
  // Source frames f - 1 and f give result frames (f - 1) x K to f x K - 1; the gauge counts
  // source frames, as a pass per channel over them would.
  FrameLoop(Counter, 1, F, Sound.Channels, [&](uint64_t Begin, uint64_t End) {
    Pages.Reach(End * K * Step);
    Stage->Read((Begin - 1) * K, (End - Begin) * K, Out + (Begin - 1) * K * Step);
  });
  // The last frame's segment: it holds for K frames.
  Pages.Reach(F * K * Step);
  Stage->Read(Last * K, K, Out + Last * K * Step);
  return Result;
}
