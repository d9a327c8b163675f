// Speed: faster or slower and higher or lower together, as a tape played at another speed. The
// sound is resampled by libsoxr at its very high quality, band-limited both ways, so nothing
// above the new Nyquist frequency folds back and no images are left; the rate stays. The same
// engine takes a sound to another rate for a file type that lacks its own (Resample.h).
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sound/Errors.h"
#include "transform/EngineStage.h"
#include "transform/Operations.h"
#include "transform/Resample.h"

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace {

class TSoxrEngine final : public IFloatEngine {
 public:
  // InRate frames of the input become OutRate frames of the output.
  TSoxrEngine(double InRate, double OutRate, unsigned Channels)
      : Channels(Channels), Room(EngineBlockFrames(Channels)) {
    const soxr_io_spec_t Io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_VHQ, 0);
    // One thread: the same bytes every run.
    const soxr_runtime_spec_t Runtime = soxr_runtime_spec(1);
    soxr_error_t Error = nullptr;
    Resampler = soxr_create(InRate, OutRate, Channels, &Error, &Io, &Quality, &Runtime);
    if (Error || !Resampler) throw std::bad_alloc();
  }
  ~TSoxrEngine() override { soxr_delete(Resampler); }
  TSoxrEngine(const TSoxrEngine&) = delete;
  TSoxrEngine& operator=(const TSoxrEngine&) = delete;

  void Process(const float* In, size_t Frames, std::vector<float>& Out) override {
    Run(In, Frames, false, Out);
  }
  // The filter's own end is exact: all it holds is given.
  void Finish(uint64_t, std::vector<float>& Out) override { Run(nullptr, 0, true, Out); }

 private:
  void Run(const float* In, size_t Frames, bool Last, std::vector<float>& Out) {
    for (;;) {
      const size_t Had = Out.size();
      Out.resize(Had + Room * Channels);
      size_t Taken = 0, Given = 0;
      // A null input drains what the filter still holds.
      soxr_process(Resampler, Last ? nullptr : In, Frames, &Taken, Out.data() + Had, Room, &Given);
      Out.resize(Had + Given * Channels);
      if (!Last) {
        In += Taken * Channels;
        Frames -= Taken;
        if (Frames == 0 && Given < Room) return;
      } else if (Given == 0) {
        return;
      }
    }
  }

  unsigned Channels;
  size_t Room;  // output frames per call
  soxr_t Resampler = nullptr;
};

// What the resampler holds, as measured (0.1.3, very high quality): up to 212 kB a channel, at
// a factor of 4, whatever the rate. Our own blocks are added.
uint64_t SoxrMemory(const TSoundFormat& Format) {
  return (uint64_t{256} << 10) * Format.Channels + 8 * EngineBlockBytes;
}

TEngineRule SpeedRule(double K) {
  // K frames of the input become one of the output: the input is taken as K times the rate.
  return {[K](uint64_t F) { return ScaledFrames(F, 0, K); },
          [K](const TSoundFormat& Format) {
            return std::make_unique<TSoxrEngine>(K, 1.0, Format.Channels);
          },
          SoxrMemory};
}

// The engine stage's frames, said to be at Rate: the stage keeps its input's format.
class TAtRate final : public IFrameSource {
 public:
  TAtRate(std::unique_ptr<IFrameSource> In, uint32_t Rate) : Input(std::move(In)), Rate(Rate) {}

  TSoundFormat Format() const override {
    TSoundFormat Layout = Input->Format();
    Layout.SampleRate = Rate;
    return Layout;
  }
  uint64_t FrameCount() const override { return Input->FrameCount(); }
  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    Input->Read(First, Count, Out);
  }
  uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    return Input->ReadUpTo(First, Count, Out);
  }
  std::vector<uint8_t> Tail() override { return Input->Tail(); }
  bool LengthKnown() const override { return Input->LengthKnown(); }
  bool RandomAccess() const override { return Input->RandomAccess(); }
  uint64_t Clipped() const override { return Input->Clipped(); }

 private:
  std::unique_ptr<IFrameSource> Input;
  uint32_t Rate;
};

}  // namespace

uint64_t ResampledFrames(uint64_t F, size_t FrameSize, uint32_t From, uint32_t To) {
  if (From == 0) Raise(errors::TFloatingPointDivisionByZero{});
  // F x To / From as (q x From + r) x To / From, whose parts fit 64 bits: r x To < 2^64.
  const uint64_t q = F / From, r = F % From, Max = std::numeric_limits<uint64_t>::max();
  const uint64_t Part = r * To, Left = Part % From;
  const auto TooMany = [&] {
    Raise(errors::TTooManyFrames{F, FrameSize, static_cast<unsigned>((To + From - 1) / From)});
  };
  uint64_t Frames = Part / From;
  if (To != 0 && q > (Max - Frames) / To) TooMany();
  Frames += q * To;
  if (2 * Left > From || (2 * Left == From && (Frames & 1) != 0)) {
    if (Frames == Max) TooMany();
    ++Frames;
  }
  if (Frames > Max / std::max<size_t>(FrameSize, 1)) TooMany();
  return Frames;
}

std::unique_ptr<IFrameSource> Resampled(std::unique_ptr<IFrameSource> Input, uint32_t Rate) {
  if (!Input) Raise(errors::TNoFrameSource{});
  const TSoundFormat Layout = Input->Format();
  const uint32_t From = Layout.SampleRate;
  const size_t Size = Layout.FrameBytes();
  TEngineRule Rule{[=](uint64_t F) { return ResampledFrames(F, Size, From, Rate); },
                   [=](const TSoundFormat& Format) {
                     return std::make_unique<TSoxrEngine>(From, Rate, Format.Channels);
                   },
                   SoxrMemory};
  return std::make_unique<TAtRate>(EngineStage(std::move(Input), std::move(Rule)), Rate);
}

extern const TOperationInfo SpeedOperation = {
    .Word = "speed",
    .Factor = {.Min = 0.25, .Max = 4, .Decimals = 2, .Semitones = true},
    .Frames = [](uint64_t F, size_t Size, TFactor K) { return ScaledFrames(F, Size, K.Value); },
    .Stage = [](std::unique_ptr<IFrameSource> Input, TFactor K,
                size_t) { return EngineStage(std::move(Input), SpeedRule(K.Value)); },
    .Build = [](const TSoundData& Sound, TFactor K, IProgressSink& Progress,
                uint64_t Room) { return EngineBuild(Sound, SpeedRule(K.Value), Progress, Room); },
    .Undo = TUndoRule::KeepsInput,
    .Inverse = {},
    .Status = {QT_TRANSLATE_NOOP("TMain", "Изменение скорости"),
               QT_TRANSLATE_NOOP("TMain", "Изменение скорости: замена звука"),
               QT_TRANSLATE_NOOP("TMain", "Изменение скорости выполнено")},
    .Button = "SpeedButton",
    .ButtonText = QT_TRANSLATE_NOOP("TMainForm", "Скорость"),
    .FactorField = "SpeedSpinBox",
    .EnglishLabel = "speed",
    .RussianLabel = "скорость",
    .EnglishHelp =
        "K times faster and higher together, as a tape (K from 0.25 to 4, such as "
        "0.75, or semitones: -3st), band-limited by libsoxr",
    .RussianHelp =
        "ускорить в K раз вместе с высотой, как плёнку (K от 0.25 до 4, например "
        "0.75, или в полутонах: -3st), без наложения спектров (libsoxr)",
    .EnglishStep = "speed %1",
    .RussianStep = "изменение скорости в %1"};
