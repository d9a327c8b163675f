#include "transform/Stretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>

namespace {

using RubberBand::RubberBandStretcher;

// Frames per call to the library; it is told so before the first.
constexpr size_t ProcessFrames = 4096;

class TRubberBandEngine final : public IFloatEngine {
 public:
  TRubberBandEngine(const TSoundFormat& Format, double Stretch, double Pitch, bool Formants)
      : Channels(Format.Channels),
        Stretcher(Format.SampleRate, Format.Channels,
                  RubberBandStretcher::OptionProcessRealTime |
                      RubberBandStretcher::OptionEngineFiner |
                      // One thread: the same bytes every run.
                      RubberBandStretcher::OptionThreadingNever |
                      RubberBandStretcher::OptionChannelsTogether |
                      (Formants ? RubberBandStretcher::OptionFormantPreserved
                                : RubberBandStretcher::OptionFormantShifted),
                  Stretch, Pitch),
        Planes(Format.Channels, std::vector<float>(ProcessFrames)),
        Pointers(Format.Channels),
        Outputs(Format.Channels) {
    Stretcher.setMaxProcessSize(ProcessFrames);
    // The library's own latency: it wants this much silence first, and its output then starts
    // that many frames late; both are taken off, so an onset at t lands at t x Stretch.
    Skip = Stretcher.getStartDelay();
    for (size_t Pad = Stretcher.getPreferredStartPad(); Pad > 0;) {
      const size_t n = std::min(Pad, ProcessFrames);
      for (auto& Plane : Planes) std::fill_n(Plane.begin(), n, 0.0f);
      Feed(n, false, Early);
      Pad -= n;
    }
  }

  void Process(const float* In, size_t Frames, bool Last, std::vector<float>& Out) override {
    Out.insert(Out.end(), Early.begin(), Early.end());
    Early.clear();
    if (Last) {
      Feed(0, true, Out);
      return;
    }
    while (Frames > 0) {
      const size_t n = std::min(Frames, ProcessFrames);
      for (size_t f = 0; f < n; ++f) {
        for (unsigned c = 0; c < Channels; ++c) Planes[c][f] = In[f * Channels + c];
      }
      Feed(n, false, Out);
      In += n * Channels;
      Frames -= n;
    }
  }

 private:
  void Feed(size_t n, bool Final, std::vector<float>& Out) {
    for (unsigned c = 0; c < Channels; ++c) Pointers[c] = Planes[c].data();
    Stretcher.process(Pointers.data(), n, Final);
    Retrieve(Out);
  }

  void Retrieve(std::vector<float>& Out) {
    for (int Ready = Stretcher.available(); Ready > 0; Ready = Stretcher.available()) {
      const size_t n = std::min<size_t>(static_cast<size_t>(Ready), ProcessFrames);
      for (unsigned c = 0; c < Channels; ++c) Outputs[c] = Planes[c].data();
      const size_t Got = Stretcher.retrieve(Outputs.data(), n);
      const size_t Dropped = std::min(Skip, Got);
      Skip -= Dropped;
      const size_t Had = Out.size();
      Out.resize(Had + (Got - Dropped) * Channels);
      float* At = Out.data() + Had;
      for (size_t f = Dropped; f < Got; ++f) {
        for (unsigned c = 0; c < Channels; ++c) *At++ = Planes[c][f];
      }
    }
  }

  unsigned Channels;
  RubberBandStretcher Stretcher;
  std::vector<std::vector<float>> Planes;
  std::vector<const float*> Pointers;
  std::vector<float*> Outputs;
  size_t Skip = 0;           // output frames still to drop: the library's delay
  std::vector<float> Early;  // what the start's silence gave after the delay
};

}  // namespace

TEngineRule StretchRule(double Stretch, double Pitch, bool Formants,
                        std::function<uint64_t(uint64_t)> Frames) {
  return {std::move(Frames), [=](const TSoundFormat& Format) {
            return std::make_unique<TRubberBandEngine>(Format, Stretch, Pitch, Formants);
          }};
}
