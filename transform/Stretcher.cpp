#include "transform/Stretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "transform/Extrapolate.h"

namespace {

using RubberBand::RubberBandStretcher;

// The frames fed after the end at a time, small so that little is made past what is wanted.
constexpr size_t TailFrames = 512;

// The library's reports (a NaN in the input, once for every frame it spoils) are its own, not
// words for the user; they are dropped rather than sent to standard error.
struct TQuiet final : RubberBandStretcher::Logger {
  void log(const char*) override {}
  void log(const char*, double) override {}
  void log(const char*, double, double) override {}
};

RubberBandStretcher::Options StretchOptions(bool Formants) {
  return RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
         // One thread: the same bytes every run.
         RubberBandStretcher::OptionThreadingNever | RubberBandStretcher::OptionChannelsTogether |
         (Formants ? RubberBandStretcher::OptionFormantPreserved
                   : RubberBandStretcher::OptionFormantShifted);
}

// The sound is carried on past its edges (by linear prediction from its first and last
// frames) as far as the library's windows reach beyond them. The library's frames that
// straddle an edge then see a sound rather than silence, so the result keeps its level up to
// its first and last frame; what the continuation gives is cut off again.
class TRubberBandEngine final : public IFloatEngine {
 public:
  TRubberBandEngine(const TSoundFormat& Format, double Stretch, double Pitch, bool Formants)
      : Channels(Format.Channels),
        BlockFrames(EngineBlockFrames(Channels, 256)),
        EdgeFrames(EngineBlockFrames(Channels, 1024)),
        Stretch(Stretch),
        Stretcher(Format.SampleRate, Format.Channels, std::make_shared<TQuiet>(),
                  StretchOptions(Formants), Stretch, Pitch),
        Planes(Format.Channels, std::vector<float>(BlockFrames)),
        Pointers(Format.Channels),
        Outputs(Format.Channels) {
    Stretcher.setMaxProcessSize(BlockFrames);
    Skip = Stretcher.getStartDelay();
  }

  void Process(const float* In, size_t Frames, std::vector<float>& Out) override {
    if (!Primed) {
      // The first EdgeFrames frames are held until what goes before them can be fed.
      const size_t n = std::min(Frames, EdgeFrames - Head.size() / Channels);
      Head.insert(Head.end(), In, In + n * Channels);
      In += n * Channels;
      Frames -= n;
      if (Head.size() / Channels < EdgeFrames) return;
      Prime(Out);
    }
    Remember(In, Frames);
    Feed(In, Frames, Out);
  }

  void Finish(uint64_t Total, std::vector<float>& Out) override {
    if (!Primed) Prime(Out);
    if (EndFrames == 0) return;
    // The sound carried on after its end until the result is whole.
    const size_t Size = Ring.size() / Channels;
    std::vector<TExtrapolation> After;
    std::vector<float> Edge(EndFrames);
    for (unsigned c = 0; c < Channels; ++c) {
      for (size_t i = 0; i < EndFrames; ++i) {
        Edge[i] = Ring[((EndAt + Size - EndFrames + i) % Size) * Channels + c];
      }
      After.emplace_back(Edge);
    }
    const size_t n = std::min(TailFrames, BlockFrames);
    std::vector<float> Block(n * Channels);
    while (Given < Total) {
      for (size_t f = 0; f < n; ++f) {
        for (unsigned c = 0; c < Channels; ++c) Block[f * Channels + c] = After[c].Next();
      }
      Feed(Block.data(), n, Out);
    }
  }

 private:
  // Feeds what goes before the sound, then its held first frames.
  //
  // The library wants half its window (its preferred pad) before the sound, whose output it
  // gives first, with its delay; its frames fall a hop apart from there. It gets a window of
  // silence first, after which it says its hop (the frames it asks for next). Then the sound
  // carried on backwards, so that the frames it makes whole first lie before the sound's, and
  // where that continuation starts (an onset to the library) lies a window further back: at
  // least what half a window spans in the result and a window, in whole hops, so that its
  // frames fall on the sound where they would without all this. Their output is dropped.
  void Prime(std::vector<float>& Out) {
    Primed = true;
    const size_t L = Head.size() / Channels;
    if (L == 0) return;
    const size_t Pad = Stretcher.getPreferredStartPad();
    const std::vector<float> Silence(BlockFrames * Channels, 0.0f);
    for (size_t Done = 0; Done < 2 * Pad; Done += BlockFrames) {
      Feed(Silence.data(), std::min(BlockFrames, 2 * Pad - Done), Out);
    }
    const size_t Hop = std::max<size_t>(Stretcher.getSamplesRequired(), 1);
    const size_t Wanted = 2 * Pad + static_cast<size_t>(std::ceil(Pad / (2 * Stretch)));
    const size_t Extra = (Wanted + Hop - 1) / Hop * Hop;  // the sound starts Extra after Pad
    Skip += static_cast<size_t>(std::nearbyint(static_cast<double>(Extra) * Stretch));
    const size_t Lead = Extra - Pad;
    // The continuation is made away from the sound but fed towards it: each block is made
    // from where the one after it began, so that only a block is held at once.
    std::vector<float> Edge(L);
    std::vector<std::vector<TExtrapolation>> From(1);
    for (unsigned c = 0; c < Channels; ++c) {
      for (size_t i = 0; i < L; ++i) Edge[i] = Head[(L - 1 - i) * Channels + c];
      From[0].emplace_back(Edge);
    }
    const size_t Blocks = (Lead + BlockFrames - 1) / BlockFrames;
    std::vector<float> Block(BlockFrames * Channels);
    for (size_t b = 1; b < Blocks; ++b) {
      From.push_back(From.back());
      for (auto& Back : From.back()) {
        for (size_t j = 0; j < BlockFrames; ++j) Back.Next();
      }
    }
    for (size_t b = Blocks; b-- > 0;) {
      // Frames b x BlockFrames + 1 .. + n before the sound, the furthest first.
      const size_t n = std::min(BlockFrames, Lead - b * BlockFrames);
      for (unsigned c = 0; c < Channels; ++c) {
        TExtrapolation& Back = From[b][c];
        for (size_t j = 0; j < n; ++j) Block[(n - 1 - j) * Channels + c] = Back.Next();
      }
      From.pop_back();
      Feed(Block.data(), n, Out);
    }
    std::vector<float> First = std::move(Head);
    Head = {};
    Remember(First.data(), L);
    Feed(First.data(), L, Out);
  }

  // Keeps the last EdgeFrames frames of the sound for what goes after its end.
  void Remember(const float* In, size_t Frames) {
    if (Ring.empty()) Ring.assign(EdgeFrames * Channels, 0.0f);
    for (size_t f = 0; f < Frames; ++f) {
      std::copy_n(In + f * Channels, Channels, &Ring[EndAt * Channels]);
      EndAt = (EndAt + 1) % EdgeFrames;
    }
    EndFrames = std::min(EdgeFrames, EndFrames + Frames);
  }

  // Feeds interleaved frames to the library, BlockFrames at a time, and takes what it gives.
  // A NaN or an infinity is no sound the library can take: it would spoil every frame after it
  // (and print a warning for each), so it goes in as silence.
  void Feed(const float* In, size_t Frames, std::vector<float>& Out) {
    while (Frames > 0) {
      const size_t n = std::min(Frames, BlockFrames);
      for (size_t f = 0; f < n; ++f) {
        for (unsigned c = 0; c < Channels; ++c) {
          const float v = In[f * Channels + c];
          Planes[c][f] = std::isfinite(v) ? v : 0.0f;
        }
      }
      for (unsigned c = 0; c < Channels; ++c) Pointers[c] = Planes[c].data();
      Stretcher.process(Pointers.data(), n, false);
      Retrieve(Out);
      In += n * Channels;
      Frames -= n;
    }
  }

  void Retrieve(std::vector<float>& Out) {
    for (int Ready = Stretcher.available(); Ready > 0; Ready = Stretcher.available()) {
      const size_t n = std::min<size_t>(static_cast<size_t>(Ready), BlockFrames);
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
      Given += Got - Dropped;
    }
  }

  unsigned Channels;
  size_t BlockFrames;  // frames per call to the library; it is told so before the first
  size_t EdgeFrames;   // frames of each edge the continuations are made from
  double Stretch;
  RubberBandStretcher Stretcher;
  std::vector<std::vector<float>> Planes;
  std::vector<const float*> Pointers;
  std::vector<float*> Outputs;
  size_t Skip = 0;          // output frames still to drop: what came before the sound's
  uint64_t Given = 0;       // output frames given
  bool Primed = false;      // what goes before the sound is fed
  std::vector<float> Head;  // the first frames, held until then
  std::vector<float> Ring;  // the last frames fed, EdgeFrames of them at most
  size_t EndAt = 0;         // where the next one goes in Ring
  size_t EndFrames = 0;     // how many it holds
};

// What the library holds for a format, as measured (3.1) with every factor and the formants:
// at 44.1 and 48 kHz 3.5 MB and 1.9 MB a channel, its windows and so its state doubling with
// each octave of the rate above (from 22.05 kHz down, half). Our own blocks are added.
uint64_t StretcherMemory(const TSoundFormat& Format) {
  double Scale = 0.5;
  while (Scale < 16 && Scale * 48000 < Format.SampleRate) Scale *= 2;
  const double Mb = 1 << 20;
  return static_cast<uint64_t>((3.5 * Mb + 1.9 * Mb * Format.Channels) * Scale) +
         8 * EngineBlockBytes;
}

}  // namespace

TEngineRule StretchRule(double Stretch, double Pitch, bool Formants,
                        std::function<uint64_t(uint64_t)> Frames) {
  return {std::move(Frames),
          [=](const TSoundFormat& Format) {
            return std::make_unique<TRubberBandEngine>(Format, Stretch, Pitch, Formants);
          },
          StretcherMemory};
}
