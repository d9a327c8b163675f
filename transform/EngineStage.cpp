#include "transform/EngineStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sound/Errors.h"
#include "sound/Memory.h"
#include "sound/SampleBuffer.h"
#include "sound/SampleConvert.h"
#include "transform/Stream.h"

namespace {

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
        // Input frames fed to the engine at a time, whatever is asked of the stage, and as
        // many output frames kept behind the furthest read, for the stages above that read a
        // little behind.
        BlockFrames(EngineBlockFrames(Channels)),
        HistoryFrames(BlockFrames),
        InBytes(BlockFrames * Step),
        InFloats(BlockFrames * Channels) {
    if (this->Rule.Memory) CheckMemoryFor(this->Rule.Memory(Layout));
  }

  TSoundFormat Format() const override { return Layout; }
  uint64_t FrameCount() const override {
    return Known || Ended ? Target : Rule.Frames(Input->FrameCount());
  }
  bool LengthKnown() const override { return Known; }
  // Going back restarts the library from the start.
  bool RandomAccess() const override { return false; }

  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    CheckRange(First, Count);
    Serve(First, Count, Out);
  }

  uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    if (Known) return IFrameSource::ReadUpTo(First, Count, Out);
    return Serve(First, Count, Out);
  }

  std::vector<uint8_t> Tail() override { return {}; }
  uint64_t Clipped() const override { return Clips + Input->Clipped(); }

 private:
  void Restart() {
    Engine.reset();
    InPos = PendingBase = 0;
    Pending.clear();
    Ended = false;
    if (!Known) Target = 0;
  }

  // Output frames made so far: those before PendingBase are gone, the rest are in Pending.
  uint64_t Made() const { return PendingBase + Pending.size() / Channels; }

  // Feeds the engine the next block, or the end.
  void Produce() {
    if (!Engine) Engine = Rule.Make(Layout);
    const uint64_t n = Known ? std::min<uint64_t>(BlockFrames, Input->FrameCount() - InPos)
                             : Input->ReadUpTo(InPos, BlockFrames, InBytes.data());
    if (Known && n > 0) Input->Read(InPos, n, InBytes.data());
    InPos += n;
    if (n > 0) {
      ToFloating(Layout, InBytes.data(), n * Channels, InFloats.data());
      Engine->Process(InFloats.data(), n, Pending);
    }
    if (n < BlockFrames) {
      if (!Known) Target = Rule.Frames(InPos);
      Engine->Finish(Target, Pending);
      Ended = true;
    }
  }

  uint64_t Serve(uint64_t First, uint64_t Count, uint8_t* Out) {
    // A read a little behind (a slow-down reads a segment's last frame again) is served from
    // what is kept; further back, the pass starts again.
    if (First < PendingBase) Restart();
    uint64_t Done = 0;
    while (Done < Count) {
      const uint64_t At = First + Done;
      const bool Bounded = Known || Ended;
      if (Bounded && At >= Target) break;
      uint64_t n = Count - Done;
      if (Bounded) n = std::min(n, Target - At);
      const float* From;
      if (At < Made()) {
        n = std::min(n, Made() - At);
        From = Pending.data() + (At - PendingBase) * Channels;
      } else if (!Ended) {
        Forget(At);
        Produce();
        continue;
      } else {
        // The engine gave fewer frames than the length promised: silence makes them up.
        if (Zeros.empty()) Zeros.assign(BlockFrames * Channels, 0.0f);
        n = std::min<uint64_t>(n, BlockFrames);
        From = Zeros.data();
      }
      uint8_t* To = Out + Done * Step;
      // Clips are counted once, where a frame is first served.
      const uint64_t Again = Served > At ? std::min(n, Served - At) : 0;
      FromFloating(Layout, From, Again * Channels, To);
      Clips +=
          FromFloating(Layout, From + Again * Channels, (n - Again) * Channels, To + Again * Step);
      Served = std::max(Served, At + n);
      Done += n;
    }
    return Done;
  }

  // Drops what was made before the last HistoryFrames before At, which is past what was made.
  void Forget(uint64_t At) {
    const uint64_t Keep =
        std::max(PendingBase, std::min(Made(), At > HistoryFrames ? At - HistoryFrames : 0));
    const uint64_t Drop = (Keep - PendingBase) * Channels;
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(Drop));
    PendingBase = Keep;
  }

  std::unique_ptr<IFrameSource> Input;
  TEngineRule Rule;
  TSoundFormat Layout;
  size_t Step;
  unsigned Channels;
  bool Known;
  uint64_t Target;  // frames it makes: known from the start, or once an unknown input ends
  size_t BlockFrames;
  uint64_t HistoryFrames;
  std::vector<uint8_t> InBytes;
  std::vector<float> InFloats, Zeros;
  std::vector<float> Pending;  // output frames PendingBase on, as the engine gave them
  uint64_t PendingBase = 0;
  std::unique_ptr<IFloatEngine> Engine;
  uint64_t InPos = 0;  // input frames fed
  bool Ended = false;
  uint64_t Served = 0;  // output frames served at least once
  uint64_t Clips = 0;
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
  Counter.Loop(0, Count, 0, EngineBlockFrames(Sound.Format().Channels),
               [&](uint64_t Begin, uint64_t End) {
                 Stage->Read(Begin, End - Begin, Result.Data.data() + Begin * Step);
               });
  Progress.Clipped(Stage->Clipped());
  return Result;
}

size_t EngineBlockFrames(unsigned Channels, size_t Least) {
  return std::clamp<size_t>(EngineBlockBytes / (sizeof(float) * std::max(Channels, 1u)), Least,
                            4096);
}

uint64_t ScaledFrames(uint64_t F, size_t FrameSize, double K) {
  const double Frames = std::nearbyint(static_cast<double>(F) / K);
  if (!(Frames * static_cast<double>(std::max<size_t>(FrameSize, 1)) < 0x1p64)) {
    Raise(errors::TTooManyFrames{F, FrameSize, static_cast<unsigned>(std::ceil(1 / K))});
  }
  return static_cast<uint64_t>(Frames);
}
