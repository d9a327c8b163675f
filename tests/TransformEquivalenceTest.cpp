// The window's whole-sound transforms render the batch program's stages; this holds them to
// the bytes and gauge sequences of the loops they replaced, on random sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "sound/SampleBuffer.h"
#include "tests/RecordingSink.h"
#include "transform/Kernels.h"
#include "transform/Transforms.h"

namespace legacy {

// The loop body is given at most 16384 samples at a time, which FrameLoop turns into whole frames
// by dividing by the channel count.
constexpr uint64_t Chunk = 16384;

TFrameFormat FormatOf(const TSoundData& Sound) {
  return {Sound.Channels, Sound.BitsPerSample};
}

// FrameLoop runs Body over the frames [Begin, End) in pieces. Each piece is cut short just past
// the frame whose samples reach the counter's next mark. For example, with 2 channels and a next
// mark of 5, Reaching is 3 and the piece stops at frame 4. After each piece, the marks below Step,
// the first sample of the piece's last frame, are reported, then Step itself.
template <class TBody>
void FrameLoop(TProgressCounter& Counter, uint64_t Begin, uint64_t End, unsigned Channels,
               TBody&& Body) {
  const uint64_t MaxChunk = std::max<uint64_t>(1, Chunk / Channels);
  for (uint64_t i = Begin; i < End;) {
    uint64_t Stop = std::min(End, i + MaxChunk);
    const uint64_t Next = Counter.Next();
    // This is a ceiling division: the first frame whose first sample index is at or past the mark.
    const uint64_t Reaching = Next / Channels + (Next % Channels != 0);
    if (Reaching < Stop) Stop = std::max(Reaching, i) + 1;
    Body(i, Stop);
    const uint64_t Step = (Stop - 1) * Channels;
    for (uint64_t n = Counter.Next(); n < Step; n = Counter.Next()) Counter.At(std::max(n, Begin));
    Counter.At(Step);
    i = Stop;
  }
}

// Output frame f is input frame f x K. The counter's total is the first sample of the last output
// frame, so the final At(Step) in FrameLoop reaches it exactly.
TSoundData SpeedUp(const TSoundData& Sound, unsigned K, IProgressSink& Progress) {
  const uint64_t Size = SpeedUpSize(Sound, K);
  const uint64_t Step = FrameSize(Sound), Count = Size / Step;
  TSoundData Result{Sound.Channels, Sound.SampleRate, Sound.BitsPerSample,
                    NewSampleBuffer(Size, Progress)};
  // An empty result has no last frame to count to, so no gauge is shown at all.
  if (Count == 0) return Result;
  TProgressCounter Counter(Progress, Sound.Channels * (Count - 1));
  FrameLoop(Counter, 0, Count, Sound.Channels, [&](uint64_t Begin, uint64_t End) {
    KeepEveryKthFrame(Sound.Data.data() + Begin * K * Step, Result.Data.data() + Begin * Step,
                      End - Begin, K, Step);
  });
  return Result;
}

// Each piece covers frames [Begin, End) from 1. Each such frame pairs with the one before it,
// filling K output frames from (Begin - 1) x K.
TSoundData SlowDown(const TSoundData& Sound, unsigned K, IProgressSink& Progress) {
  const uint64_t Size = SlowDownSize(Sound, K);
  const uint64_t Step = FrameSize(Sound), F = FrameCount(Sound);
  TSoundData Result{Sound.Channels, Sound.SampleRate, Sound.BitsPerSample,
                    NewSampleBuffer(Size, Progress)};
  // Also keeps Last = F - 1 from wrapping below zero.
  if (F == 0) return Result;
  const uint64_t Last = F - 1;
  TProgressCounter Counter(Progress, Sound.Channels * Last);
  FrameLoop(Counter, 1, F, Sound.Channels, [&](uint64_t Begin, uint64_t End) {
    InterpolateFrames(Sound.Data.data() + (Begin - 1) * Step,
                      Result.Data.data() + (Begin - 1) * K * Step, End - Begin, K, FormatOf(Sound));
  });
  // The last frame has no successor to interpolate towards, so it is written K times, after the
  // loop and outside the gauge.
  HoldFrame(Sound.Data.data() + Last * Step, Result.Data.data() + Last * K * Step, K, Step);
  return Result;
}

}  // namespace legacy

namespace {

// This runs random shapes, lengths and factors through both versions and requires equal bytes and
// an equal gauge. The lengths stay under about 200000 bytes, plus a partial frame.
TEST(TransformEquivalence, StagesRenderTheBytesAndGaugeOfTheFormerLoops) {
  std::mt19937_64 Random(18);
  for (int i = 0; i < 400; ++i) {
    const uint16_t Channels = std::array<uint16_t, 6>{1, 2, 3, 6, 16, 64}[Random() % 6];
    const uint16_t Bits = std::array<uint16_t, 5>{8, 12, 16, 24, 32}[Random() % 5];
    const uint64_t Frame = uint64_t{Channels} * ((Bits + 7) / 8);
    // One trial in three takes 0 to 5 frames, so empty and shorter-than-K sounds come up often.
    const uint64_t Frames = Random() % 3 == 0 ? Random() % 6 : Random() % (200000 / Frame + 1);
    TSoundData Sound{Channels, 8000, Bits, TSampleBytes(Frames * Frame + Random() % Frame)};
    for (auto& b : Sound.Data) b = static_cast<uint8_t>(Random());
    const unsigned K = 2 + static_cast<unsigned>(Random() % 4);
    const bool Slow = Random() % 2;
    TRecordingSink Old, New;
    const TSoundData Before = Slow ? legacy::SlowDown(Sound, K, Old) : legacy::SpeedUp(Sound, K, Old);
    const TSoundData After = Slow ? SlowDown(Sound, K, New) : SpeedUp(Sound, K, New);
    const std::string Label = std::to_string(Channels) + " x " + std::to_string(Bits) + ", " +
                              std::to_string(Sound.Data.size()) + " bytes, " +
                              (Slow ? "slow-down " : "speed-up ") + std::to_string(K);
    ASSERT_TRUE(After.Data == std::vector<uint8_t>(Before.Data.begin(), Before.Data.end()))
        << Label;
    // The recorded percentages must match in value and order, not just the final one.
    ASSERT_EQ(New.Shown, Old.Shown) << Label;
  }
}

}  // namespace
