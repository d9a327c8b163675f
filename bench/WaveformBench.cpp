// The waveform's cost beside the commands it follows: on a sound of SIZE_MB (500 by default) of
// each format, times each window transform (reverse, speed-up 2, slow-down 2) and then the
// picture of its result as the window makes it (the summary on two threads, or after a reverse
// the last summary mirrored, then the columns
// of a strip 2 x 1280 device pixels wide), and prints one line per pair, median of RUNS.
//   waveform_bench [RUNS] [SIZE_MB]
// Lines: "picture BITS-bit CHANNELS-channel after OPERATION: SUMMARY_MS + COLUMNS_MS ms,
// OPERATION_MS ms for the transform = SHARE%" and "resize ...: COLUMNS_MS ms".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sound/Peaks.h"
#include "transform/Transforms.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TQuiet final : IProgressSink {
  void SetProgress(int) override {}
  void ProcessMessages() override {}
};

template <class F>
double Ms(F&& Work) {
  const auto Start = TClock::now();
  Work();
  return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TSoundData Noise(uint16_t Channels, uint16_t Bits, size_t Bytes) {
  TSoundData s{Channels, 44100, Bits, {}};
  s.Data.resize(Bytes / FrameSize(s) * FrameSize(s));
  std::mt19937_64 Random(7);
  for (size_t i = 0; i + 8 <= s.Data.size(); i += 8) {
    const uint64_t r = Random();
    for (int b = 0; b < 8; ++b) s.Data[i + b] = static_cast<uint8_t>(r >> (8 * b));
  }
  return s;
}

constexpr unsigned StripColumns = 2 * 1280;

}  // namespace

int main(int argc, char** argv) {
  const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const size_t Bytes = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 500) * size_t{1000000};
  TQuiet Quiet;
  struct TFormat {
    uint16_t Channels, Bits;
  };
  for (const TFormat Format : {TFormat{2, 16}, TFormat{2, 24}}) {
    TSoundData Sound = Noise(Format.Channels, Format.Bits, Bytes);
    const char* Names[] = {"reverse", "speed-up-2", "slow-down-2"};
    for (int Op = 0; Op < 3; ++Op) {
      std::vector<double> Transform, Summary, Columns, Resize;
      for (int r = 0; r < Runs; ++r) {
        TSoundData Result;
        // The picture shown before a reverse, which the window mirrors after it.
        std::optional<TPeakSummary> Before;
        if (Op == 0) Before = TPeakSummary::Make(Sound, 2);
        Transform.push_back(Ms([&] {
          switch (Op) {
            case 0:
              Reverse(Sound, Quiet);
              break;
            case 1:
              Result = SpeedUp(Sound, 2, Quiet);
              break;
            default:
              Result = SlowDown(Sound, 2, Quiet);
              break;
          }
        }));
        const TSoundData& Shown = Op == 0 ? Sound : Result;
        std::optional<TPeakSummary> Made;
        Summary.push_back(
            Ms([&] { Made = Op == 0 ? Before->Mirrored() : TPeakSummary::Make(Shown, 2); }));
        std::vector<TPeak> Peaks;
        Columns.push_back(Ms([&] { Peaks = Made->Columns(Shown, StripColumns); }));
        Resize.push_back(Ms([&] { Peaks = Made->Columns(Shown, StripColumns + 37); }));
      }
      const double t = Median(Transform), s = Median(Summary), c = Median(Columns);
      std::printf(
          "picture %u-bit %u-channel after %s: %.1f + %.1f ms, %.1f ms for the transform "
          "= %.1f%%\n",
          Format.Bits, Format.Channels, Names[Op], s, c, t, 100 * (s + c) / t);
      std::printf("resize %u-bit %u-channel after %s: %.1f ms\n", Format.Bits, Format.Channels,
                  Names[Op], Median(Resize));
      std::fflush(stdout);
    }
  }
  return 0;
}
