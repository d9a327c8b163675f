// What speed, tempo and pitch do to the sound, measured: spectra by a small FFT with a
// Blackman-Harris window, onsets by their first loud sample, lengths exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "sound/SampleConvert.h"
#include "tests/RecordingSink.h"
#include "transform/Operations.h"

namespace {

constexpr uint32_t Rate = 44100;
constexpr TSoundFormat Mono24{1, Rate, 24};

TSoundData FromSamples(const std::vector<double>& x) {
  TSoundData Sound{Mono24, TSampleBytes(x.size() * 3)};
  FromFloating(Mono24, x.data(), x.size(), Sound.Data.data());
  return Sound;
}

std::vector<double> Samples(const TSoundData& Sound) {
  std::vector<double> x(Sound.Data.size() / BytesPerSample(Sound));
  ToFloating(Sound.Format(), Sound.Data.data(), x.size(), x.data());
  return x;
}

std::vector<double> Sine(double Frequency, double Seconds, double Amplitude = 0.5) {
  std::vector<double> x(static_cast<size_t>(Seconds * Rate));
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = Amplitude * std::sin(2 * std::numbers::pi * Frequency * static_cast<double>(i) / Rate);
  }
  return x;
}

TSoundData Apply(const char* Word, TFactor K, const TSoundData& Sound) {
  TRecordingSink Quiet;
  return FindOperation(Word)->Build(Sound, K, Quiet, 0);
}

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t Bit = n >> 1;
    for (; j & Bit; Bit >>= 1) j ^= Bit;
    j ^= Bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t Len = 2; Len <= n; Len <<= 1) {
    const auto w = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(Len));
    for (size_t i = 0; i < n; i += Len) {
      std::complex<double> u = 1;
      for (size_t k = 0; k < Len / 2; ++k, u *= w) {
        const auto t = a[i + k + Len / 2] * u;
        a[i + k + Len / 2] = a[i + k] - t;
        a[i + k] += t;
      }
    }
  }
}

// The level of each bin in dBFS (a full-scale sine peaks at 0) over 65536 samples from At.
std::vector<double> Spectrum(const std::vector<double>& x, size_t At) {
  constexpr size_t N = 65536;
  std::vector<std::complex<double>> a(N);
  double Gain = 0;
  for (size_t i = 0; i < N; ++i) {
    const double p = 2 * std::numbers::pi * static_cast<double>(i) / N;
    // 4-term Blackman-Harris: side lobes at -92 dB.
    const double w =
        0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
    a[i] = At + i < x.size() ? x[At + i] * w : 0;
    Gain += w;
  }
  Fft(a);
  std::vector<double> Level(N / 2);
  for (size_t i = 0; i < N / 2; ++i) {
    Level[i] = 20 * std::log10(std::abs(a[i]) * 2 / Gain + 1e-30);
  }
  return Level;
}

double Hz(double Bin) {
  return Bin * Rate / 65536;
}

// The loudest component's frequency, between bins by a parabola through the log levels.
double PeakFrequency(const std::vector<double>& Level) {
  size_t m = 1;
  for (size_t i = 1; i + 1 < Level.size(); ++i) {
    if (Level[i] > Level[m]) m = i;
  }
  const double a = Level[m - 1], b = Level[m], c = Level[m + 1];
  return Hz(static_cast<double>(m) + 0.5 * (a - c) / (a - 2 * b + c));
}

// Where the first sample at least half as loud as the loudest is, in seconds.
double Onset(const std::vector<double>& x) {
  double Peak = 0;
  for (const double v : x) Peak = std::max(Peak, std::abs(v));
  size_t i = 0;
  while (std::abs(x[i]) < Peak / 2) ++i;
  return static_cast<double>(i) / Rate;
}

TEST(Quality, SpeedIsBandLimited) {
  // 18 kHz at 1.5 times would be 27 kHz, above the rate's 22.05 kHz: it must vanish, where
  // keeping frames would fold it back to 17.1 kHz.
  const TSoundData High = FromSamples(Sine(18000, 3));
  const TSoundData Fast = Apply("speed", 1.5, High);
  EXPECT_EQ(FrameCount(Fast), std::llround(3.0 * Rate / 1.5));
  const std::vector<double> Level = Spectrum(Samples(Fast), 20000);
  double Loudest = -400;
  for (const double l : Level) Loudest = std::max(Loudest, l);
  EXPECT_LT(Loudest, -90);

  const TSoundData Tone = FromSamples(Sine(1000, 3));
  const std::vector<double> Out = Samples(Apply("speed", 1.5, Tone));
  EXPECT_NEAR(PeakFrequency(Spectrum(Out, 10000)), 1500, 1);
  // Semitones: an octave down is half the speed.
  EXPECT_NEAR(PeakFrequency(Spectrum(Samples(Apply("speed", 0.5, Tone)), 20000)), 500, 1);
}

TEST(Quality, TempoKeepsThePitchAndPutsOnsetsInTime) {
  const TSoundData Tone = FromSamples(Sine(440, 4));
  // A click at 0.5 s in silence.
  std::vector<double> Click(Rate * 2);
  for (size_t i = 0; i < 200; ++i) {
    Click[Rate / 2 + i] = 0.8 * std::sin(2 * std::numbers::pi * 2000 * i / Rate);
  }
  const TSoundData Clicked = FromSamples(Click);
  for (const double K : {0.5, 1.6}) {
    SCOPED_TRACE(K);
    const TSoundData Out = Apply("tempo", K, Tone);
    EXPECT_EQ(FrameCount(Out), std::llround(4.0 * Rate / K));
    EXPECT_NEAR(PeakFrequency(Spectrum(Samples(Out), 20000)), 440, 1);
    const TSoundData Moved = Apply("tempo", K, Clicked);
    EXPECT_EQ(FrameCount(Moved), std::llround(2.0 * Rate / K));
    EXPECT_NEAR(Onset(Samples(Moved)), 0.5 / K, 0.005);
  }
}

TEST(Quality, PitchMovesThePitchAtTheSameLength) {
  const TSoundData Tone = FromSamples(Sine(440, 3));
  for (const auto& [Semitones, Expected] :
       {std::pair{12.0, 880.0}, {-12.0, 220.0}, {-2.0, 392.0}}) {
    SCOPED_TRACE(Semitones);
    const TSoundData Out = Apply("pitch", Semitones, Tone);
    EXPECT_EQ(Out.Data.size(), Tone.Data.size());
    EXPECT_NEAR(PeakFrequency(Spectrum(Samples(Out), 20000)), Expected, 2);
  }
}

TEST(Quality, TheSameInputGivesTheSameBytes) {
  std::vector<double> Mix = Sine(440, 2);
  const std::vector<double> Other = Sine(3100, 2, 0.3);
  for (size_t i = 0; i < Mix.size(); ++i) Mix[i] += Other[i];
  const TSoundData Sound = FromSamples(Mix);
  for (const auto& [Word, K] : {std::pair{"speed", TFactor(0.75)},
                                {"tempo", TFactor(1.25)},
                                {"pitch", TFactor(-2)},
                                {"pitch", TFactor(-2, 1)}}) {
    SCOPED_TRACE(Word);
    EXPECT_TRUE(Apply(Word, K, Sound).Data == Apply(Word, K, Sound).Data);
  }
}

}  // namespace
