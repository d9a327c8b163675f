// The vector kernels against the portable ones, byte for byte, on every instruction set this
// processor runs: over the pairs of samples that round on a tie or come near one, at the ends of
// each width's range, and on noise over formats and counts around the vectors' edges.
#include <gtest/gtest.h>

#include "tests/ExtendedInterpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "sound/SampleCodec.h"
#include "transform/Kernels.h"

namespace {

using TBytes = std::vector<uint8_t>;

std::vector<TKernelIsa> Running() {
  std::vector<TKernelIsa> v;
  for (TKernelIsa Isa : {TKernelIsa::Portable, TKernelIsa::Sse2, TKernelIsa::Avx2}) {
    if (KernelIsaRuns(Isa)) v.push_back(Isa);
  }
  return v;
}

const char* NameOf(TKernelIsa Isa) {
  switch (Isa) {
    case TKernelIsa::Portable:
      return "portable";
    case TKernelIsa::Sse2:
      return "sse2";
    case TKernelIsa::Avx2:
      return "avx2";
  }
  return "?";
}

// Room after each output, which no kernel may write.
constexpr size_t Guard = 64;
constexpr uint8_t Unwritten = 0xA5;

// Input bytes at an odd address and ending exactly where the allocation ends, so a read past
// the frames a kernel may read shows under the address sanitizer.
struct TInput {
  TBytes Storage;
  const uint8_t* Data() const { return Storage.data() + 3; }
  explicit TInput(const TBytes& Bytes) : Storage(3 + Bytes.size()) {
    std::copy(Bytes.begin(), Bytes.end(), Storage.begin() + 3);
  }
};

// The output of one kernel call on every instruction set, each equal to the portable one and
// none writing past its end. Returns the portable output.
template <class TCall>
TBytes ExpectSameOnEveryIsa(size_t OutBytes, TCall&& Call, const std::string& What) {
  TBytes Reference;
  for (TKernelIsa Isa : Running()) {
    TBytes Out(OutBytes + Guard + 1, Unwritten);
    Call(Isa, Out.data() + 1);  // an odd address too
    EXPECT_EQ(Out[0], Unwritten) << What << " " << NameOf(Isa);
    EXPECT_EQ(std::count(Out.begin() + 1 + OutBytes, Out.end(), Unwritten), Guard)
        << What << " " << NameOf(Isa) << ": wrote past the end";
    TBytes Result(Out.begin() + 1, Out.begin() + 1 + OutBytes);
    if (Isa == TKernelIsa::Portable) {
      Reference = Result;
    } else {
      EXPECT_EQ(Result, Reference) << What << " " << NameOf(Isa);
    }
  }
  return Reference;
}

TBytes SlowDown(const TBytes& Bytes, uint64_t Count, unsigned K, TSoundFormat Format,
                const std::string& What) {
  const TInput In(Bytes);
  return ExpectSameOnEveryIsa(
      Count * K * Format.FrameBytes(),
      [&](TKernelIsa Isa, uint8_t* Out) {
        InterpolateFrames(Isa, In.Data(), Out, Count, K, Format);
      },
      What);
}

template <unsigned W>
void PutSample(TBytes& Bytes, int64_t Value) {
  uint8_t b[4];
  TSampleCodec<W>::Store(b, static_cast<int32_t>(Value));
  Bytes.insert(Bytes.end(), b, b + W);
}

template <unsigned W>
int64_t SampleAt(const TBytes& Bytes, size_t Index) {
  return TSampleCodec<W>::Load(Bytes.data() + Index * W);
}

// Pairs (g, h) for a width: h - g over every residue modulo 2K for each K (so every kind of tie
// and of near tie), and every pair of range ends, from several starting points.
template <unsigned W>
std::vector<std::pair<int64_t, int64_t>> TiePairs() {
  const int64_t Max = (int64_t{1} << (8 * W - 1)) - 1, Min = -Max - 1;
  std::vector<std::pair<int64_t, int64_t>> Pairs;
  const std::vector<int64_t> Starts = {Min, Min + 1, Min + 2, -3,      -2,      -1, 0,
                                       1,   2,       3,       Max - 2, Max - 1, Max};
  for (int64_t g : Starts) {
    for (int64_t d = -20; d <= 20; ++d) {
      if (g + d >= Min && g + d <= Max) Pairs.emplace_back(g, g + d);
    }
    for (int64_t h : {Min, Min + 1, Max - 1, Max}) Pairs.emplace_back(g, h);
  }
  return Pairs;
}

template <unsigned W>
void ExpectTiesRound() {
  const auto Pairs = TiePairs<W>();
  // Mono: the pairs one after another, g h g h ..., so every pair is a segment (and so is each
  // h with the next g).
  TBytes Mono;
  for (auto [g, h] : Pairs) {
    PutSample<W>(Mono, g);
    PutSample<W>(Mono, h);
  }
  const uint64_t Frames = Mono.size() / W;
  for (unsigned K = 2; K <= 5; ++K) {
    // The portable kernel agrees with the extended-precision steps on every pair...
    const TBytes Out = SlowDown(Mono, Frames - 1, K, {1, 8000, uint16_t(8 * W)},
                                "mono w=" + std::to_string(W) + " k=" + std::to_string(K));
    for (uint64_t s = 0; s + 1 < Frames; ++s) {
      const int64_t g = SampleAt<W>(Mono, s), h = SampleAt<W>(Mono, s + 1);
      for (unsigned l = 0; l < K; ++l) {
        ASSERT_EQ(SampleAt<W>(Out, s * K + l), ExtendedInterpolation(g, h, int(K), int(l)))
            << "w=" << W << " g=" << g << " h=" << h << " k=" << K << " l=" << l;
      }
    }
    // ...and every other instruction set with it, with each pair in every lane and channel.
    for (uint16_t C : {2, 3, 4, 5, 6, 7, 8, 9, 16, 64}) {
      TBytes Many;
      for (uint64_t f = 0; f < Frames; ++f) {
        for (unsigned c = 0; c < C; ++c) {
          const size_t i = (f + c * 7) % Frames;
          Many.insert(Many.end(), Mono.begin() + i * W, Mono.begin() + (i + 1) * W);
        }
      }
      SlowDown(Many, Frames - 1, K, {C, 8000, uint16_t(8 * W)},
               std::to_string(C) + " channels w=" + std::to_string(W) + " k=" + std::to_string(K));
    }
  }
}

TEST(InterpolationKernel, RoundsTiesAndRangeEndsAsThePortableOne) {
  ExpectTiesRound<1>();
  ExpectTiesRound<2>();
  ExpectTiesRound<3>();
  ExpectTiesRound<4>();
}

// The rounding the sample values give, as written down for 16-bit mono.
TEST(InterpolationKernel, HalvesGoToTheEvenNeighbour) {
  struct TCase {
    int16_t g, h, Middle;
  };
  for (TCase c : {TCase{0, 1, 0}, TCase{1, 2, 2}, TCase{-1, 0, 0}, TCase{-2, -1, -2},
                  TCase{32767, -32768, 0}, TCase{-32768, 32767, 0}}) {
    TBytes In;
    PutSample<2>(In, c.g);
    PutSample<2>(In, c.h);
    const TBytes Out = SlowDown(In, 1, 2, {1, 8000, 16}, "tie");
    EXPECT_EQ(SampleAt<2>(Out, 0), c.g);
    EXPECT_EQ(SampleAt<2>(Out, 1), c.Middle) << c.g << " " << c.h;
  }
}

// Counts around the vectors' edges (a plan's period is up to 8 frames, a stage some kilobytes)
// and a count of some hundreds of kilobytes of output, over many stages.
std::vector<uint64_t> Counts(size_t FrameSize, unsigned K) {
  std::vector<uint64_t> v;
  for (uint64_t n = 0; n <= 70; ++n) v.push_back(n);
  for (uint64_t n : {uint64_t{1000}, uint64_t{4097}}) v.push_back(n);
  v.push_back((size_t{300} << 10) / (K * FrameSize) + 13);
  return v;
}

TEST(InterpolationKernel, MatchesThePortableOneOnNoise) {
  std::mt19937 Random(21);
  for (uint16_t C : {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 64}) {
    for (uint16_t Bits : {8, 12, 16, 24, 32}) {
      const TSoundFormat Format{C, 8000, Bits};
      for (unsigned K = 2; K <= 5; ++K) {
        for (uint64_t Count : Counts(Format.FrameBytes(), K)) {
          // Every third input all range ends (largest, smallest, 0 and -1), where an overflow
          // or a wrapped difference would show.
          TBytes In((Count + 1) * Format.FrameBytes());
          const unsigned W = Format.BytesPerSample();
          for (size_t i = 0; i < In.size(); i += W) {
            if (Count % 3 == 0) {
              static constexpr uint8_t Top[] = {0x7F, 0x80, 0x00, 0xFF};
              const unsigned r = Random() % 4;
              std::fill_n(In.begin() + i, W - 1, r == 0 || r == 3 ? 0xFF : 0x00);
              In[i + W - 1] = Top[r];
            } else {
              for (unsigned b = 0; b < W; ++b) In[i + b] = uint8_t(Random());
            }
          }
          const std::string What = std::to_string(C) + "x" + std::to_string(Bits) +
                                   " k=" + std::to_string(K) + " n=" + std::to_string(Count);
          SlowDown(In, Count, K, Format, What);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Segments of more bytes than the vector kernels make at a time.
TEST(InterpolationKernel, MatchesThePortableOneOnThousandsOfChannels) {
  std::mt19937 Random(24);
  for (uint16_t C : {410, 2049}) {
    const TSoundFormat Format{C, 8000, 32};
    TBytes In(4 * Format.FrameBytes());
    for (auto& b : In) b = uint8_t(Random());
    for (unsigned K = 2; K <= 5; ++K) SlowDown(In, 3, K, Format, std::to_string(C) + " channels");
  }
}

TEST(SpeedUpKernel, MatchesThePortableOneOnNoise) {
  std::mt19937 Random(22);
  for (size_t Step : {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 40, 128}) {
    for (unsigned K = 2; K <= 5; ++K) {
      for (uint64_t Count : Counts(Step, 1)) {
        const size_t Read = Count == 0 ? 0 : ((Count - 1) * K + 1) * Step;
        TBytes Bytes(Read);
        for (auto& b : Bytes) b = uint8_t(Random());
        const TInput In(Bytes);
        const std::string What = "frame " + std::to_string(Step) + " k=" + std::to_string(K) +
                                 " n=" + std::to_string(Count);
        const TBytes Out = ExpectSameOnEveryIsa(
            Count * Step,
            [&](TKernelIsa Isa, uint8_t* o) {
              KeepEveryKthFrame(Isa, In.Data(), o, Count, K, Step);
            },
            What);
        for (uint64_t f = 0; f < Count; ++f) {
          ASSERT_TRUE(std::equal(Out.begin() + f * Step, Out.begin() + (f + 1) * Step,
                                 Bytes.begin() + f * K * Step))
              << What << " frame " << f;
        }
        if (HasFailure()) return;
      }
    }
  }
}

// Floating-point samples: every instruction set against a scalar model of the steps in double
// (the first frame of a segment its input frame as it is), over counts around the vectors' and
// the blocks' edges and channel counts from 1 to thousands. Samples may be equal as stored or
// both NaN: which of two NaNs an operation keeps is the processor's choice.
template <class T>
void ExpectFloatsMatchTheModel() {
  std::mt19937 Random(25);
  const T Special[] = {std::numeric_limits<T>::infinity(),  -std::numeric_limits<T>::infinity(),
                       std::numeric_limits<T>::quiet_NaN(), -T(0),
                       std::numeric_limits<T>::max(),       std::numeric_limits<T>::denorm_min()};
  std::uniform_real_distribution<double> Unit(-1.5, 1.5);
  for (uint16_t C : {1, 2, 3, 4, 5, 7, 8, 9, 16, 410, 2049}) {
    const TSoundFormat Format{C, 8000, uint16_t(8 * sizeof(T)), TSampleType::Float};
    for (unsigned K = 2; K <= 5; ++K) {
      std::vector<uint64_t> Sizes =
          C > 64 ? std::vector<uint64_t>{1, 2, 3} : Counts(Format.FrameBytes(), K);
      for (uint64_t Count : Sizes) {
        std::vector<T> In((Count + 1) * C);
        for (auto& x : In) {
          x = Random() % 20 == 0 ? Special[Random() % std::size(Special)]
                                 : static_cast<T>(Unit(Random));
        }
        const TInput Bytes(TBytes(reinterpret_cast<const uint8_t*>(In.data()),
                                  reinterpret_cast<const uint8_t*>(In.data() + In.size())));
        std::vector<T> Model(Count * K * C);
        for (uint64_t s = 0; s < Count; ++s) {
          for (unsigned c = 0; c < C; ++c) {
            const double g = In[s * C + c], h = In[(s + 1) * C + c];
            Model[s * K * C + c] = In[s * C + c];
            for (unsigned l = 1; l < K; ++l) {
              double v = (h - g) / K;
              v = v * l;
              Model[(s * K + l) * C + c] = static_cast<T>(v + g);
            }
          }
        }
        const std::string What = std::to_string(C) + "x" + std::to_string(8 * sizeof(T)) +
                                 "-bit float k=" + std::to_string(K) +
                                 " n=" + std::to_string(Count);
        for (TKernelIsa Isa : Running()) {
          TBytes Out(Model.size() * sizeof(T) + Guard + 1, Unwritten);
          InterpolateFrames(Isa, Bytes.Data(), Out.data() + 1, Count, K, Format);
          EXPECT_EQ(std::count(Out.end() - Guard, Out.end(), Unwritten), Guard)
              << What << " " << NameOf(Isa) << ": wrote past the end";
          for (size_t i = 0; i < Model.size(); ++i) {
            T Got;
            std::memcpy(&Got, Out.data() + 1 + i * sizeof(T), sizeof Got);
            ASSERT_TRUE((std::isnan(Got) && std::isnan(Model[i])) ||
                        std::memcmp(&Got, &Model[i], sizeof Got) == 0)
                << What << " " << NameOf(Isa) << ": sample " << i << " is " << Got << ", expected "
                << Model[i];
          }
        }
      }
    }
  }
}

TEST(InterpolationKernel, FloatsMatchTheModelOnEveryInstructionSet) {
  ExpectFloatsMatchTheModel<float>();
  ExpectFloatsMatchTheModel<double>();
}

// The plain calls run the fastest instruction set, with the same bytes.
TEST(Kernels, ThePlainCallsGiveTheSameBytes) {
  std::mt19937 Random(23);
  const TSoundFormat Format{2, 8000, 16};
  TBytes In(5001 * 4);
  for (auto& b : In) b = uint8_t(Random());
  TBytes Plain(5000 * 5 * 4), Portable(Plain.size());
  InterpolateFrames(In.data(), Plain.data(), 5000, 5, Format);
  InterpolateFrames(TKernelIsa::Portable, In.data(), Portable.data(), 5000, 5, Format);
  EXPECT_EQ(Plain, Portable);
  TBytes Fast(1000 * 4), FastPortable(Fast.size());
  KeepEveryKthFrame(In.data(), Fast.data(), 1000, 5, 4);
  KeepEveryKthFrame(TKernelIsa::Portable, In.data(), FastPortable.data(), 1000, 5, 4);
  EXPECT_EQ(Fast, FastPortable);
}

}  // namespace
