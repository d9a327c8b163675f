// Inner-loop throughput of the transforms on 106 MB of sound: 10 minutes of 16-bit stereo at
// 44.1 kHz, or the same bytes as frames of 1, 16 or 64 channels (the first argument of each
// case) and of 8, 24 or 32-bit samples (the third argument of speed-up and slow-down), or of 32
// and 64-bit floats (the ...Float cases). A plain
// memcpy of the same bytes between touched buffers is the machine's own bound. Large blocks freed
// here are kept for the next allocation of the same size, so after the first iteration the loops
// run on memory already mapped: what is measured is the transform, not the system's first touch of
// fresh pages (bench/run.sh measures that too).
#include <benchmark/benchmark.h>

// The replaced operator new below hands out malloc blocks; GCC cannot see that pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <random>

#include "sound/Progress.h"
#include "transform/Kernels.h"
#include "transform/Stream.h"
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

constexpr size_t SoundBytes = size_t{600} * 44100 * 4;

// The same bytes for every format (a whole number of frames of each), so the rates compare per
// byte.
const TSoundData& TenMinutes(uint16_t Channels, uint16_t Bits = 16) {
  static std::map<std::pair<uint16_t, uint16_t>, std::unique_ptr<TSoundData>> Sounds;
  auto& Sound = Sounds[{Channels, Bits}];
  if (!Sound) {
    Sound = std::make_unique<TSoundData>(
        TSoundData{Channels, 44100, Bits, std::vector<uint8_t>(SoundBytes)});
    std::mt19937 Random(1);
    for (auto& b : Sound->Data) b = static_cast<uint8_t>(Random());
  }
  return *Sound;
}

// The same bytes as floating-point samples of Bits (32 or 64): a sound's values between -1 and 1,
// not random bytes, whose NaNs and subnormals no recording has.
const TSoundData& TenMinutesFloat(uint16_t Channels, uint16_t Bits) {
  static std::map<std::pair<uint16_t, uint16_t>, std::unique_ptr<TSoundData>> Sounds;
  auto& Sound = Sounds[{Channels, Bits}];
  if (!Sound) {
    Sound = std::make_unique<TSoundData>(
        TSoundData{Channels, 44100, Bits, TSampleType::Float, std::vector<uint8_t>(SoundBytes)});
    std::mt19937 Random(1);
    std::uniform_real_distribution<double> Value(-1.0, 1.0);
    for (size_t i = 0; i < SoundBytes; i += Bits / 8) {
      const double v = Value(Random);
      const float f = static_cast<float>(v);
      std::memcpy(Sound->Data.data() + i, Bits == 64 ? static_cast<const void*>(&v) : &f, Bits / 8);
    }
  }
  return *Sound;
}

uint16_t BitsOf(const benchmark::State& State) {
  return uint16_t(State.range(2));
}

// Bytes copied a second; each byte is read once and written once, as the transforms do.
void BM_Memcpy(benchmark::State& State) {
  std::vector<uint8_t> From(SoundBytes, 1), To(SoundBytes, 2);
  for (auto _ : State) {
    std::memcpy(To.data(), From.data(), SoundBytes);
    benchmark::DoNotOptimize(To.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(SoundBytes));
}

void BM_Reverse(benchmark::State& State) {
  TSoundData Sound = TenMinutes(uint16_t(State.range(0)));
  TQuiet Quiet;
  for (auto _ : State) {
    Reverse(Sound, Quiet);
    benchmark::DoNotOptimize(Sound.Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Sound.Data.size()));
}

void BM_SpeedUp(benchmark::State& State) {
  const TSoundData& Sound = TenMinutes(uint16_t(State.range(0)), BitsOf(State));
  TQuiet Quiet;
  for (auto _ : State) {
    TSoundData Result = SpeedUp(Sound, unsigned(State.range(1)), Quiet);
    benchmark::DoNotOptimize(Result.Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Sound.Data.size()));
}

void BM_SpeedUpFloat(benchmark::State& State) {
  const TSoundData& Sound = TenMinutesFloat(uint16_t(State.range(0)), BitsOf(State));
  TQuiet Quiet;
  for (auto _ : State) {
    TSoundData Result = SpeedUp(Sound, unsigned(State.range(1)), Quiet);
    benchmark::DoNotOptimize(Result.Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Sound.Data.size()));
}

void SlowDownOf(benchmark::State& State, const TSoundData& Sound) {
  TQuiet Quiet;
  size_t Out = 0;
  for (auto _ : State) {
    TSoundData Result = SlowDown(Sound, unsigned(State.range(1)), Quiet);
    Out = Result.Data.size();
    benchmark::DoNotOptimize(Result.Data.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Out));
}

void BM_SlowDownFloat(benchmark::State& State) {
  SlowDownOf(State, TenMinutesFloat(uint16_t(State.range(0)), BitsOf(State)));
}

void BM_SlowDown(benchmark::State& State) {
  const TSoundData& Sound = TenMinutes(uint16_t(State.range(0)), BitsOf(State));
  TQuiet Quiet;
  size_t Out = 0;
  for (auto _ : State) {
    TSoundData Result = SlowDown(Sound, unsigned(State.range(1)), Quiet);
    Out = Result.Data.size();
    benchmark::DoNotOptimize(Result.Data.data());
  }
  // Slow down is measured by what it writes.
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Out));
}

// The slow-down kernel alone on one instruction set (0 portable, 1 SSE2, 2 AVX2) into memory
// already touched: what each variant gives without the cost of fresh pages.
void Kernel(benchmark::State& State, const TSoundData& Sound) {
  const auto K = unsigned(State.range(1));
  const auto Isa = static_cast<TKernelIsa>(State.range(3));
  if (!KernelIsaRuns(Isa)) {
    State.SkipWithError("not on this processor");
    return;
  }
  const uint64_t Frames = Sound.Data.size() / Sound.Format().FrameBytes() - 1;
  std::vector<uint8_t> Out(Frames * K * Sound.Format().FrameBytes(), 1);
  for (auto _ : State) {
    InterpolateFrames(Isa, Sound.Data.data(), Out.data(), Frames, K, Sound.Format());
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Out.size()));
}

void BM_SlowDownKernel(benchmark::State& State) {
  Kernel(State, TenMinutes(uint16_t(State.range(0)), BitsOf(State)));
}
void BM_SlowDownKernelFloat(benchmark::State& State) {
  Kernel(State, TenMinutesFloat(uint16_t(State.range(0)), BitsOf(State)));
}

// One stage over the sound in memory, read front to back in blocks of 1 MB, as a batch run
// would write them out.
void Stream(benchmark::State& State, char Kind, bool ByOutput, bool Float = false) {
  const TSoundData& Sound =
      Float ? TenMinutesFloat(uint16_t(State.range(0)), 32) : TenMinutes(uint16_t(State.range(0)));
  const auto K = unsigned(State.range(1));
  std::vector<uint8_t> Block(size_t{1} << 20);
  uint64_t Out = 0;
  for (auto _ : State) {
    auto Chain = MemorySource(Sound.Format(), Sound.Data);
    Chain = Kind == 'r'   ? Reversed(std::move(Chain))
            : Kind == 'f' ? SpedUp(std::move(Chain), K)
                          : SlowedDown(std::move(Chain), K);
    const uint64_t Frames = Chain->FrameCount(), PerBlock = Block.size() / Chain->FrameSize();
    for (uint64_t f = 0; f < Frames; f += PerBlock) {
      Chain->Read(f, std::min(PerBlock, Frames - f), Block.data());
      benchmark::DoNotOptimize(Block.data());
    }
    Out = Frames * Chain->FrameSize();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) *
                          int64_t(ByOutput ? Out : Sound.Data.size()));
}

void BM_StreamReverse(benchmark::State& State) {
  Stream(State, 'r', false);
}
void BM_StreamSpeedUp(benchmark::State& State) {
  Stream(State, 'f', false);
}
void BM_StreamSlowDown(benchmark::State& State) {
  Stream(State, 's', true);
}
void BM_StreamSpeedUpFloat(benchmark::State& State) {
  Stream(State, 'f', false, true);
}
void BM_StreamSlowDownFloat(benchmark::State& State) {
  Stream(State, 's', true, true);
}

}  // namespace

// Reverse and speed up: bytes of input a second; slow down: bytes of output a second.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Reverse)->Arg(2)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SpeedUp)
    ->ArgsProduct({{2}, {2, 3, 4, 5}, {16}})
    ->ArgsProduct({{16, 64}, {2, 5}, {16}})
    ->ArgsProduct({{1, 2}, {2, 5}, {8, 24, 32}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_SlowDown)
    ->ArgsProduct({{2}, {2, 3, 4, 5}, {16}})
    ->ArgsProduct({{16, 64}, {2, 5}, {16}})
    ->ArgsProduct({{1}, {2, 5}, {16}})
    ->ArgsProduct({{1, 2}, {2, 5}, {8, 24, 32}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_SlowDownKernel)
    ->ArgsProduct({{1, 2}, {2, 5}, {8, 16}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
// Floating-point samples (the third argument their bits): beside the 16-bit stereo rows above.
BENCHMARK(BM_SpeedUpFloat)
    ->ArgsProduct({{2}, {3}, {32, 64}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_SlowDownFloat)
    ->ArgsProduct({{2}, {2, 5}, {32, 64}})
    ->ArgsProduct({{1, 6}, {2}, {32}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_SlowDownKernelFloat)
    ->ArgsProduct({{1, 2, 6}, {2, 3, 4, 5}, {32, 64}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_StreamSpeedUpFloat)->Args({2, 3})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StreamSlowDownFloat)->Args({2, 2})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StreamReverse)
    ->ArgsProduct({{2, 16, 64}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_StreamSpeedUp)
    ->ArgsProduct({{2, 16, 64}, {2, 5}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_StreamSlowDown)
    ->ArgsProduct({{2, 16, 64}, {2, 5}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_MAIN();
