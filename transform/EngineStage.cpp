#include "transform/EngineStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sound/Errors.h"
#include "sound/SampleBuffer.h"
#include "sound/SampleConvert.h"
#include "transform/Stream.h"

namespace {

// Input frames fed to the engine at a time, whatever is asked of the stage.
constexpr size_t BlockFrames = 4096;

class TEngineStage final : public IFrameSource {
 public:
  TEngineStage(std::unique_ptr<IFrameSource> In, TEngineRule Rule)
      : Input(std::move(In)),
        Rule(std::move(Rule)),
        Layout(Input->Format()),
        Step(Layout.FrameBytes()),
        Channels(Layout.Channels),
        Known(Input->LengthKnown()),
        Target(Known ? this->Rule.Frames(Input->FrameCount()) : 0),
        InBytes(BlockFrames * Step),
        InFloats(BlockFrames * Channels) {}

  TSoundFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override {
    return Known || Ended ? Target : Rule.Frames(Input->FrameCount());
  }
  bool LengthKnown() const override { return Known; }

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    Serve(First, Count, Out);
  }

  uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    if (Known) return IFrameSource::ReadUpTo(First, Count, Out);
    return Serve(First, Count, Out);
  }

  std::vector<uint8_t> Tail() override { return {}; }

 private:
  void Restart() {
    Engine.reset();
    InPos = OutPos = 0;
    Pending.clear();
    PendingAt = 0;
    Ended = false;
    if (!Known) Target = 0;
  }

  // Feeds the engine the next block, or the end.
  void Produce() {
    if (!Engine) Engine = Rule.Make(Layout);
    const uint64_t n = Known ? std::min<uint64_t>(BlockFrames, Input->FrameCount() - InPos)
                             : Input->ReadUpTo(InPos, BlockFrames, InBytes.data());
    if (Known && n > 0) Input->Read(InPos, n, InBytes.data());
    InPos += n;
    if (n > 0) {
      ToFloating(Layout, InBytes.data(), n * Channels, InFloats.data());
      Engine->Process(InFloats.data(), n, false, Pending);
    }
    if (n < BlockFrames) {
      Engine->Process(nullptr, 0, true, Pending);
      Ended = true;
      if (!Known) Target = Rule.Frames(InPos);
    }
  }

  uint64_t Serve(uint64_t First, uint64_t Count, uint8_t* Out) {
    if (First < OutPos) Restart();
    uint64_t Done = 0;
    while (Done < Count) {
      const bool Bounded = Known || Ended;
      if (Bounded && OutPos >= Target) break;
      uint64_t Have = (Pending.size() - PendingAt) / Channels;
      const float* From = Pending.data() + PendingAt;
      if (Have == 0 && !Ended) {
        Compact();
        Produce();
        continue;
      }
      if (Have == 0) {
        // The engine gave fewer frames than the length promised: silence makes them up.
        if (Zeros.empty()) Zeros.assign(BlockFrames * Channels, 0.0f);
        Have = BlockFrames;
        From = Zeros.data();
      }
      if (Bounded) Have = std::min(Have, Target - OutPos);
      if (OutPos < First) {
        const uint64_t Skip = std::min(Have, First - OutPos);
        Advance(From, Skip);
        continue;
      }
      const uint64_t n = std::min(Have, Count - Done);
      Clipped += FromFloating(Layout, From, n * Channels, Out + Done * Step);
      Advance(From, n);
      Done += n;
    }
    return Done;
  }

  void Advance(const float* From, uint64_t n) {
    if (From != Zeros.data()) PendingAt += n * Channels;
    OutPos += n;
  }

  void Compact() {
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(PendingAt));
    PendingAt = 0;
  }

  std::unique_ptr<IFrameSource> Input;
  TEngineRule Rule;
  TSoundFormat Layout;
  size_t Step;
  unsigned Channels;
  bool Known;
  uint64_t Target;  // frames it makes: known from the start, or once an unknown input ends
  std::vector<uint8_t> InBytes;
  std::vector<float> InFloats, Pending, Zeros;
  size_t PendingAt = 0;
  std::unique_ptr<IFloatEngine> Engine;
  uint64_t InPos = 0, OutPos = 0;  // input frames fed; output frames served or passed over
  bool Ended = false;
  uint64_t Clipped = 0;
};

}  // namespace

std::unique_ptr<IFrameSource> EngineStage(std::unique_ptr<IFrameSource> Input, TEngineRule Rule) {
  if (!Input) Raise(errors::TNoFrameSource{});
  if (Input->FrameSize() == 0) Raise(errors::TFloatingPointDivisionByZero{});
  return std::make_unique<TEngineStage>(std::move(Input), std::move(Rule));
}

TSoundData EngineBuild(const TSoundData& Sound, TEngineRule Rule, IProgressSink& Progress,
                       uint64_t Room) {
  const uint64_t F = FrameCount(Sound);
  const uint64_t Step = FrameSize(Sound), Count = Rule.Frames(F), Size = Count * Step;
  TSoundData Result{Sound.Format(), NewSampleBuffer(Size + Room)};
  Result.Data.resize(Size);
  if (Count == 0) return Result;
  const auto Stage = EngineStage(MemorySource(Sound.Format(), Sound.Data), std::move(Rule));
  TProgressCounter Counter(Progress, Count - 1);
  Counter.Loop(0, Count, 0, BlockFrames, [&](uint64_t Begin, uint64_t End) {
    Stage->Read(Begin, End - Begin, Result.Data.data() + Begin * Step);
  });
  return Result;
}

uint64_t ScaledFrames(uint64_t F, size_t FrameSize, double K) {
  const double Frames = std::nearbyint(static_cast<double>(F) / K);
  if (!(Frames * static_cast<double>(std::max<size_t>(FrameSize, 1)) < 0x1p64)) {
    Raise(errors::TTooManyFrames{F, FrameSize, static_cast<unsigned>(std::ceil(1 / K))});
  }
  return static_cast<uint64_t>(Frames);
}
