// What speed, tempo and pitch do to the sound, measured: spectra by a small FFT with a
// Blackman-Harris window, onsets by their first loud sample, lengths exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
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

// A sustained vowel "a" (formants at 700, 1220 and 2600 Hz) sung at 130 Hz with a slight
// vibrato: each harmonic of the voice at the level the vocal tract's resonances give its
// frequency at that moment, so the envelope is known and the pitch can move under it.
constexpr double VowelFormants[] = {700, 1220, 2600};
std::vector<double> Vowel(double Seconds) {
  constexpr double Bandwidths[] = {130, 70, 160};
  const auto Envelope = [&](double f) {
    const auto z = std::polar(1.0, -2 * std::numbers::pi * f / Rate);
    double Gain = 1;
    for (size_t i = 0; i < 3; ++i) {
      const double r = std::exp(-std::numbers::pi * Bandwidths[i] / Rate);
      const double Theta = 2 * std::numbers::pi * VowelFormants[i] / Rate;
      Gain /= std::abs(1.0 - 2 * r * std::cos(Theta) * z + r * r * z * z);
    }
    return Gain;
  };
  std::vector<double> x(static_cast<size_t>(Seconds * Rate));
  double Phase = 0, Peak = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double f0 = 130 * (1 + 0.015 * std::sin(2 * std::numbers::pi * 5.5 * i / Rate));
    Phase += 2 * std::numbers::pi * f0 / Rate;
    for (int k = 1; k * f0 < 5000; ++k) x[i] += Envelope(k * f0) / k * std::sin(k * Phase);
    Peak = std::max(Peak, std::abs(x[i]));
  }
  for (double& v : x) v *= 0.5 / Peak;
  return x;
}

// The formants of a voice, as linear prediction finds them: on a copy low-passed at 4.4 kHz and
// taken 4 times less often (11025 Hz), pre-emphasised, the autocorrelation of 46 ms Hamming
// frames summed over the whole sound gives one predictor of order 2 + 11 (the rule of thumb:
// a pole pair a kHz, and two for the glottis and the lips). The peaks of its envelope 1 / |A|
// in each formant's band are the formants. Averaging over many frames of a vibrato makes the
// measure follow the envelope rather than any one harmonic.
std::vector<double> Formants(const std::vector<double>& x) {
  constexpr size_t Down = 4, Taps = 127, Order = 13, Frame = 512;
  constexpr double Low = static_cast<double>(Rate) / Down;
  std::vector<double> h(Taps);
  for (size_t i = 0; i < Taps; ++i) {
    const double m = static_cast<double>(i) - (Taps - 1) / 2.0, c = 4400.0 / Rate;
    const double Sinc =
        m == 0 ? 2 * c : std::sin(2 * std::numbers::pi * c * m) / (std::numbers::pi * m);
    h[i] = Sinc * (0.42 - 0.5 * std::cos(2 * std::numbers::pi * i / (Taps - 1)) +
                   0.08 * std::cos(4 * std::numbers::pi * i / (Taps - 1)));
  }
  std::vector<double> y;
  for (size_t n = Taps; n < x.size(); n += Down) {
    double v = 0;
    for (size_t i = 0; i < Taps; ++i) v += h[i] * x[n - i];
    y.push_back(v);
  }
  for (size_t n = y.size() - 1; n > 0; --n) y[n] -= 0.9 * y[n - 1];
  std::vector<double> r(Order + 1);
  for (size_t At = 0; At + Frame <= y.size(); At += Frame / 2) {
    std::vector<double> w(Frame);
    for (size_t i = 0; i < Frame; ++i) {
      w[i] = y[At + i] * (0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (Frame - 1)));
    }
    for (size_t k = 0; k <= Order; ++k) {
      for (size_t i = k; i < Frame; ++i) r[k] += w[i] * w[i - k];
    }
  }
  // Levinson-Durbin: A(z) = 1 + a1 z^-1 + ... + ap z^-p.
  std::vector<double> a(Order + 1);
  a[0] = 1;
  double Error = r[0];
  for (size_t i = 1; i <= Order; ++i) {
    double Acc = r[i];
    for (size_t j = 1; j < i; ++j) Acc += a[j] * r[i - j];
    const double k = -Acc / Error;
    std::vector<double> b = a;
    for (size_t j = 1; j < i; ++j) b[j] = a[j] + k * a[i - j];
    b[i] = k;
    a = b;
    Error *= 1 - k * k;
  }
  const auto Level = [&](double f) {
    std::complex<double> A = 0;
    for (size_t j = 0; j <= Order; ++j)
      A += a[j] * std::polar(1.0, -2 * std::numbers::pi * f * j / Low);
    return -std::log(std::abs(A));
  };
  std::vector<double> Peaks;
  for (const auto& [From, To] : {std::pair{450.0, 1000.0}, {1000.0, 1800.0}, {2000.0, 3400.0}}) {
    double Best = From;
    for (double f = From; f <= To; f += 1) {
      if (Level(f) > Level(Best)) Best = f;
    }
    Peaks.push_back(Best);
  }
  return Peaks;
}

TEST(Quality, PitchKeepsAVoicesFormantsOnlyWhenAsked) {
  const std::vector<double> Voice = Vowel(3);
  const std::vector<double> Source = Formants(Voice);
  // The measure finds the formants the vowel was made with.
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(Source[i] / VowelFormants[i], 1, 0.05) << i;
  const TSoundData Sound = FromSamples(Voice);
  const std::vector<double> Kept = Formants(Samples(Apply("pitch", TFactor(-2, 1), Sound)));
  const std::vector<double> Moved = Formants(Samples(Apply("pitch", TFactor(-2), Sound)));
  // The upper formant, which gives a vowel its colour, stays within 5% with the option, and
  // without it moves with the pitch, by 2^(-2/12) = 0.89. Rubber Band's envelope is smoothed
  // over several harmonics of a low voice, so the lower two move with the pitch either way.
  EXPECT_NEAR(Kept[2] / Source[2], 1, 0.05) << Kept[2];
  EXPECT_GT(std::abs(Moved[2] / Source[2] - 1), 0.05) << Moved[2];
}

// The level of each 10 ms of x in dB of Reference (an RMS), from the first frame on, and of the
// last 10 ms, which end at its last frame.
std::vector<double> Levels(const std::vector<double>& x, double Reference) {
  constexpr size_t Window = Rate / 100;
  const auto Level = [&](size_t At) {
    double Sum = 0;
    for (size_t i = At; i < At + Window; ++i) Sum += x[i] * x[i];
    return 10 * std::log10(Sum / Window / (Reference * Reference) + 1e-30);
  };
  std::vector<double> l;
  for (size_t At = 0; At + Window <= x.size(); At += Window) l.push_back(Level(At));
  l.push_back(Level(x.size() - Window));
  return l;
}

double Rms(const std::vector<double>& x) {
  double Sum = 0;
  for (const double v : x) Sum += v * v;
  return std::sqrt(Sum / static_cast<double>(x.size()));
}

size_t LongestSilence(const std::vector<double>& x) {
  size_t Longest = 0;
  for (size_t i = 0, Run = 0; i < x.size(); ++i)
    Longest = std::max(Longest, Run = x[i] == 0 ? Run + 1 : 0);
  return Longest;
}

// Tempo and pitch keep a steady tone steady to both ends of the result: every 10 ms of it, the
// first and the last included, within 1 dB of the tone, and no silence the tone lacks (a
// sample that rounds to zero where the sine crosses it, two in a row at most). With the
// formants kept, the lone partial moves off its own envelope and takes the level the envelope
// gives it there, which wavers as the library follows that envelope: the result is held to
// within 1 dB of the levels its middle (all but 0.2 s at each end) goes through.
TEST(Quality, TempoAndPitchKeepASteadyToneToBothEnds) {
  const TSoundData Tone = FromSamples(Sine(440, 1.5));
  const uint64_t N = FrameCount(Tone);
  struct TCase {
    const char* Word;
    TFactor K;
  };
  std::vector<TCase> Cases;
  for (const double K : {0.25, 0.5, 0.8, 1.25, 1.5, 2.5, 4.0}) Cases.push_back({"tempo", K});
  for (const double K : {-12.0, -7.0, -2.0, 0.5, 2.0, 7.0, 12.0}) {
    Cases.push_back({"pitch", K});
    Cases.push_back({"pitch", TFactor(K, 1)});
  }
  for (const auto& [Word, K] : Cases) {
    SCOPED_TRACE(std::string(Word) + " " + std::to_string(K.Value) + (K.Has(0) ? " formants" : ""));
    const bool Formants = K.Has(0);
    const std::vector<double> Out = Samples(Apply(Word, K, Tone));
    const uint64_t Expected =
        Word == std::string("tempo") ? static_cast<uint64_t>(std::nearbyint(N / K.Value)) : N;
    EXPECT_EQ(Out.size(), Expected);
    const std::vector<double> Level = Levels(Out, Rms(Samples(Tone)));
    double Low = 0, High = 0;
    if (Formants) {
      const auto Middle = std::minmax_element(Level.begin() + 20, Level.end() - 20);
      Low = *Middle.first;
      High = *Middle.second;
    }
    for (size_t i = 0; i < Level.size(); ++i) {
      EXPECT_TRUE(Level[i] > Low - 1 && Level[i] < High + 1)
          << "10 ms window " << i << " of " << Level.size() << ": " << Level[i] << " dB";
    }
    EXPECT_LE(LongestSilence(Out), 2u);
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
