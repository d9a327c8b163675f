#include "sound/Progress.h"
#include "tests/RecordingSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

// What a loop that sets the gauge at every step shows, once repeats are dropped.
std::vector<int> StepByStep(uint64_t Begin, uint64_t End, uint64_t D) {
  std::vector<int> v;
  for (uint64_t i = Begin; i < End; ++i) {
    const int p = ProgressPercent(i, D);
    if (v.empty() || v.back() != p) v.push_back(p);
  }
  return v;
}

TEST(ProgressPercent, RoundsInExtendedPrecisionWithTiesToEven) {
  EXPECT_EQ(ProgressPercent(59, 200), 29);  // double precision would say 30
  EXPECT_EQ(ProgressPercent(1, 200), 0);    // 0.5 -> 0
  EXPECT_EQ(ProgressPercent(3, 200), 2);    // 1.5 -> 2
  EXPECT_EQ(ProgressPercent(1, 3), 33);
  EXPECT_EQ(ProgressPercent(2, 3), 67);
  EXPECT_EQ(ProgressPercent(7, 7), 100);
  EXPECT_EQ(ProgressPercent(0, 0), 100);
}

// The gauge's percentages were defined by x87 extended arithmetic; the integer form must give
// them exactly. Where long double is that format, every pair of the small denominators the
// per-frame loops of short sounds use, and the steps around every percentage of large ones.
TEST(ProgressPercent, EqualsTheExtendedPrecisionFormula) {
  if constexpr (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the 80-bit extended format here";
  } else {
    const auto Extended = [](uint64_t N, uint64_t D) {
      long double q = static_cast<long double>(N) / static_cast<long double>(D);
      q = q * 100.0L;
      return static_cast<int>(std::nearbyintl(q));
    };
    int Differences = 0;
    for (uint64_t D = 1; D <= 2000; ++D) {
      for (uint64_t N = 0; N <= D; ++N) {
        if (ProgressPercent(N, D) != Extended(N, D) && ++Differences < 10) {
          ADD_FAILURE() << N << " / " << D;
        }
      }
    }
    std::mt19937_64 Random(1);
    for (int i = 0; i < 20000; ++i) {
      const uint64_t D = Random() >> (Random() % 64) | 1;
      // Near the exact thresholds (2p + 1) D / 200, where the roundings decide.
      const uint64_t p = Random() % 100;
      __extension__ typedef unsigned __int128 u128;
      const auto Threshold = static_cast<uint64_t>(u128{D} * (2 * p + 1) / 200);
      for (uint64_t N : {Threshold - 1, Threshold, Threshold + 1, Random() % D}) {
        if (N > D) continue;
        if (ProgressPercent(N, D) != Extended(N, D) && ++Differences < 10) {
          ADD_FAILURE() << N << " / " << D;
        }
      }
    }
    EXPECT_EQ(Differences, 0);
  }
}

TEST(ProgressCounter, ShowsWhatAStepByStepLoopShows) {
  for (uint64_t D : {1ull, 2ull, 3ull, 7ull, 99ull, 100ull, 101ull, 199ull, 200ull, 201ull, 1000ull,
                     12345ull, 1ull << 20, 4294967259ull}) {
    for (uint64_t Chunk : {1ull, 7ull, 4096ull, 1ull << 40}) {
      if (D > 1000000 && Chunk < 4096) continue;
      TRecordingSink Sink;
      TProgressCounter Counter(Sink, D);
      uint64_t Steps = 0;
      Counter.Loop(0, D, 0, Chunk, [&](uint64_t a, uint64_t b) { Steps += b - a; });
      EXPECT_EQ(Steps, D);
      if (D <= 1000000) {
        EXPECT_EQ(Sink.Shown, StepByStep(0, D, D)) << D << " / " << Chunk;
      } else {
        // Too long to step through here: every whole percentage, in order.
        std::vector<int> All(101);
        std::iota(All.begin(), All.end(), 0);
        EXPECT_EQ(Sink.Shown, All) << D;
      }
      EXPECT_GE(Sink.Pumps, static_cast<int>(Sink.Shown.size()));
    }
  }
}

TEST(ProgressCounter, PerChannelLoopsShareOneDenominator) {
  // Numerator c x (n - 1) + i over Channels x (n - 1), as the per-channel transforms count.
  for (uint64_t Channels : {1u, 2u, 6u}) {
    for (uint64_t n : {2u, 3u, 41u, 200u}) {
      TRecordingSink Sink;
      const uint64_t D = Channels * (n - 1);
      TProgressCounter Counter(Sink, D);
      std::vector<int> Expected;
      for (uint64_t c = 0; c < Channels; ++c) {
        Counter.Loop(0, n, c * (n - 1), 5, [](uint64_t, uint64_t) {});
        for (int p : StepByStep(c * (n - 1), c * (n - 1) + n, D)) {
          if (Expected.empty() || Expected.back() != p) Expected.push_back(p);
        }
      }
      EXPECT_EQ(Sink.Shown, Expected) << Channels << " x " << n;
      EXPECT_EQ(Sink.Shown.back(), 100);
    }
  }
}

TEST(ProgressCounter, ADenominatorOfZeroShowsOneHundred) {
  TRecordingSink Sink;
  TProgressCounter Counter(Sink, 0);
  Counter.Loop(0, 1, 0, 16, [](uint64_t, uint64_t) {});
  EXPECT_EQ(Sink.Shown, std::vector<int>{100});
}

}  // namespace
