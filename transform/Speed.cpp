// Speed: faster or slower and higher or lower together, as a tape played at another speed. The
// sound is resampled by libsoxr at its very high quality, band-limited both ways, so nothing
// above the new Nyquist frequency folds back and no images are left; the rate stays.
#include <soxr.h>

#include <cmath>

#include "transform/EngineStage.h"
#include "transform/Operations.h"

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace {

class TSoxrEngine final : public IFloatEngine {
 public:
  TSoxrEngine(double K, unsigned Channels) : Channels(Channels), Room(EngineBlockFrames(Channels)) {
    const soxr_io_spec_t Io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t Quality = soxr_quality_spec(SOXR_VHQ, 0);
    // One thread: the same bytes every run.
    const soxr_runtime_spec_t Runtime = soxr_runtime_spec(1);
    soxr_error_t Error = nullptr;
    // K frames of the input become one of the output: the input is taken as K times the rate.
    Resampler = soxr_create(K, 1.0, Channels, &Error, &Io, &Quality, &Runtime);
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
  return {
      [K](uint64_t F) { return ScaledFrames(F, 0, K); },
      [K](const TSoundFormat& Format) { return std::make_unique<TSoxrEngine>(K, Format.Channels); },
      SoxrMemory};
}

}  // namespace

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
