// Inner-loop throughput of the transforms on a 10-minute stereo 16-bit 44.1 kHz sound
// (about 106 MB). Large blocks freed here are kept for the next allocation of the same size,
// so after the first iteration the loops run on memory already mapped: what is measured is
// the transform, not the system's first touch of fresh pages (bench/run.sh measures that too).
#include <benchmark/benchmark.h>

// The replaced operator new below hands out malloc blocks; GCC cannot see that pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cstdlib>
#include <map>
#include <new>
#include <random>

#include "sound/Progress.h"
#include "transform/Transforms.h"

namespace {

constexpr size_t Large = size_t{64} << 20;
std::multimap<size_t, void*>& Kept() {
  static auto* Blocks = new std::multimap<size_t, void*>;
  return *Blocks;
}

}  // namespace

void* operator new(size_t Size) {
  if (Size >= Large) {
    if (auto It = Kept().find(Size); It != Kept().end()) {
      void* p = It->second;
      Kept().erase(It);
      return p;
    }
  }
  if (void* p = std::malloc(Size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p, size_t Size) noexcept {
  if (p && Size >= Large) {
    Kept().emplace(Size, p);
    return;
  }
  std::free(p);
}

void operator delete(void* p) noexcept {
  std::free(p);
}

namespace {

struct TQuiet final : IProgressSink {
  void SetProgress(int) override {}
  void ProcessMessages() override {}
};

const TSoundData& TenMinutes(uint16_t Bits = 16) {
  static TSoundData Sound = [Bits] {
    TSoundData s{2, 44100, Bits, std::vector<uint8_t>(size_t{600} * 44100 * 2 * (Bits / 8))};
    std::mt19937 Random(1);
    for (auto& b : s.Data) b = static_cast<uint8_t>(Random());
    return s;
  }();
  return Sound;
}

void BM_Reverse(benchmark::State& State) {
  TSoundData Sound = TenMinutes();
  TQuiet Quiet;
  for (auto _ : State) {
    Reverse(Sound, Quiet);
    benchmark::DoNotOptimize(Sound.Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Sound.Data.size()));
}

void BM_SpeedUp(benchmark::State& State) {
  const TSoundData& Sound = TenMinutes();
  TQuiet Quiet;
  for (auto _ : State) {
    TSoundData Result = SpeedUp(Sound, unsigned(State.range(0)), Quiet);
    benchmark::DoNotOptimize(Result.Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Sound.Data.size()));
}

void BM_SlowDown(benchmark::State& State) {
  const TSoundData& Sound = TenMinutes();
  TQuiet Quiet;
  size_t Out = 0;
  for (auto _ : State) {
    TSoundData Result = SlowDown(Sound, unsigned(State.range(0)), Quiet);
    Out = Result.Data.size();
    benchmark::DoNotOptimize(Result.Data.data());
  }
  // Slow down is measured by what it writes.
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Out));
}

}  // namespace

// Reverse and speed up: bytes of input a second; slow down: bytes of output a second.
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SpeedUp)->DenseRange(2, 5)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SlowDown)->DenseRange(2, 5)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
