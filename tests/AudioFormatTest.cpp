#include "sound/AudioFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "messages/ErrorText.h"
#include "sound/SampleBuffer.h"
#include "tests/WaveBuilder.h"

namespace {

TSoundData Sound(uint16_t Channels, uint16_t Bits, std::vector<uint8_t> Data) {
  return TSoundData{Channels, 8000, Bits, std::move(Data)};
}

struct TCodecCase {
  uint16_t Bits;
  std::vector<uint8_t> Bytes;
  int32_t Value;
};

void PrintTo(const TCodecCase& c, std::ostream* os) {
  *os << c.Bits << "-bit " << c.Value;
}

class CodecTest : public testing::TestWithParam<TCodecCase> {};

TEST_P(CodecTest, ReadsAndWritesTheBytes) {
  const auto& c = GetParam();
  TSoundData s = Sound(1, c.Bits, c.Bytes);
  EXPECT_EQ(GetSample(0, 0, s), c.Value);

  TSoundData t = Sound(1, c.Bits, std::vector<uint8_t>(c.Bytes.size(), 0x5A));
  SetSample(0, 0, t, c.Value);
  EXPECT_EQ(t.Data, c.Bytes);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWidth, CodecTest,
    testing::Values(
        // 8-bit samples are unsigned, centred on 0x80.
        TCodecCase{8, {0x80}, 0}, TCodecCase{8, {0xFF}, 127}, TCodecCase{8, {0x00}, -128},
        TCodecCase{8, {0x7F}, -1}, TCodecCase{8, {0x81}, 1}, TCodecCase{16, {0x38, 0xFF}, -200},
        TCodecCase{16, {0xFF, 0xFF}, -1}, TCodecCase{16, {0xFF, 0x7F}, 32767},
        TCodecCase{16, {0x00, 0x80}, -32768},
        TCodecCase{12, {0xF0, 0x7F}, 32752},  // 12 bits in a 2-byte container
        TCodecCase{24, {0x00, 0x00, 0x80}, -8388608}, TCodecCase{24, {0xFF, 0xFF, 0x7F}, 8388607},
        TCodecCase{24, {0x01, 0x02, 0x03}, 0x030201}, TCodecCase{32, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        TCodecCase{32, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
        TCodecCase{32, {0x00, 0x00, 0x00, 0x80}, INT32_MIN},
        TCodecCase{32, {0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX}),
    [](const testing::TestParamInfo<TCodecCase>& i) {
      return std::to_string(i.param.Bits) + "bit_" + std::to_string(i.index);
    });

TEST(Codec, RoundTripLeavesEveryByteAsItWas) {
  for (uint16_t Bits : {8, 12, 16, 20, 24, 32}) {
    TSoundData s = Sound(3, Bits, {});
    for (int i = 0; i < 3 * 4 * 5; ++i) s.Data.push_back(static_cast<uint8_t>(i * 37 + 11));
    const auto Before = s.Data;
    for (uint64_t f = 0; f < FrameCount(s); ++f) {
      for (unsigned c = 0; c < 3; ++c) SetSample(f, c, s, GetSample(f, c, s));
    }
    EXPECT_EQ(s.Data, Before) << Bits << " bits";
  }
}

TEST(Codec, ValuesOutsideTheRangeKeepTheirLowBytes) {
  TSoundData s8 = Sound(1, 8, {0});
  SetSample(0, 0, s8, 200);  // 200 + 128 = 0x148
  EXPECT_EQ(s8.Data[0], 0x48);
  SetSample(0, 0, s8, -129);  // -1 + 0x100 = 0xFF
  EXPECT_EQ(s8.Data[0], 0xFF);

  TSoundData s16 = Sound(1, 16, {0, 0, 0xAA});
  SetSample(0, 0, s16, 0x12345);
  EXPECT_EQ(s16.Data, (std::vector<uint8_t>{0x45, 0x23, 0xAA}));

  TSoundData s24 = Sound(1, 24, {0, 0, 0, 0xAA});
  SetSample(0, 0, s24, 0x7A123456);
  EXPECT_EQ(s24.Data, (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xAA}));
}

TEST(Codec, SamplesAreAddressedByFrameAndChannel) {
  EXPECT_EQ(SamplePosition(Sound(2, 16, {}), 3, 1), 14u);
  EXPECT_EQ(SamplePosition(Sound(6, 24, {}), 2, 5), 2 * 18 + 15u);
  EXPECT_EQ(SamplePosition(Sound(2, 12, {}), 1, 1), 6u);
  // A channel count beyond 8 bits, and a frame index beyond 32 bits.
  EXPECT_EQ(SamplePosition(Sound(300, 8, {}), 1, 299), 599u);
  EXPECT_EQ(SamplePosition(Sound(2, 32, {}), 1ull << 31, 1), (1ull << 34) + 4);

  TSoundData s = Sound(3, 16, std::vector<uint8_t>(12, 0));
  SetSample(1, 2, s, 0x0201);
  SetSample(0, 1, s, -1);
  EXPECT_EQ(s.Data, (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x01, 0x02}));
  EXPECT_EQ(GetSample(1, 2, s), 0x0201);
}

TEST(SoundRecord, FrameCountCountsWholeFramesOnly) {
  EXPECT_EQ(FrameCount(Sound(1, 16, std::vector<uint8_t>(7))), 3u);
  EXPECT_EQ(FrameCount(Sound(2, 24, std::vector<uint8_t>(6 * 5 + 5))), 5u);
  EXPECT_EQ(FrameCount(Sound(2, 16, {})), 0u);
  // 12-bit samples sit in 2-byte containers: 2 channels x 2 bytes a frame.
  const TSoundData s12 = Sound(2, 12, std::vector<uint8_t>(17));
  EXPECT_EQ(BytesPerSample(s12), 2u);
  EXPECT_EQ(FrameCount(s12), 4u);
  EXPECT_EQ(BytesPerSample(Sound(1, 8, {})), 1u);
  EXPECT_EQ(BytesPerSample(Sound(1, 32, {})), 4u);
}

TEST(SoundRecord, AnUnloadedFormatRaisesTheFloatingPointErrors) {
  auto Message = [](const TSoundData& s) {
    try {
      FrameCount(s);
    } catch (const ESonoflexError& e) {
      return ErrorMessage(e.Error, TLanguage::English);
    }
    return std::string("no error");
  };
  EXPECT_EQ(Message(Sound(0, 0, {})), "Invalid floating point operation");
  EXPECT_EQ(Message(Sound(0, 0, {1, 2})), "Floating point division by zero");
  EXPECT_EQ(Message(Sound(2, 0, {1})), "Floating point division by zero");
  EXPECT_EQ(Message(Sound(0, 16, {})), "Invalid floating point operation");
}

// The standard library's refusals become OutOfMemory of the size asked for, and what is
// allocated passes through.
TEST(SampleBuffer, MemoryThatCannotBeHadIsOutOfMemoryOfItsSize) {
  auto Asked = [](auto&& Allocate) -> uint64_t {
    try {
      Allocate();
    } catch (const ESonoflexError& e) {
      if (const auto* Memory = std::get_if<errors::TOutOfMemory>(&e.Error)) return Memory->Size;
      return 1;
    }
    return 0;
  };
  EXPECT_EQ(Asked([] { AllocateOrRaise(7, [] { throw std::bad_alloc(); }); }), 7u);
  EXPECT_EQ(Asked([] { AllocateOrRaise(9, [] { throw std::length_error("too long"); }); }), 9u);
  // More than a vector can hold: refused before anything is asked of the system.
  EXPECT_EQ(Asked([] { NewSampleBuffer(SIZE_MAX); }), uint64_t{SIZE_MAX});
  EXPECT_EQ(AllocateOrRaise(3, [] { return NewSampleBuffer(3); }).size(), 3u);
}

}  // namespace

#ifdef __linux__
// A writer that runs ahead of the helper maps every whole page of its buffer itself, and
// mapping changes no byte; the buffer need not start on a page.
TEST(PagesAhead, TheWriterMapsEveryWholePageOfTheBufferWithoutChangingIt) {
  const size_t Page = size_t(sysconf(_SC_PAGESIZE)), Span = size_t{24} << 20;
  void* Region = mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(Region, MAP_FAILED);
  auto* Bytes = static_cast<uint8_t*>(Region);
  Bytes[Page + 99] = 7;  // the only byte written by hand: its page is resident either way
  {
    TPagesAhead Pages(Bytes + 100, Span - 200);
    Pages.Reach(Span - 200);
  }
  std::vector<unsigned char> Resident(Span / Page);
  ASSERT_EQ(mincore(Region, Span, Resident.data()), 0);
  // The first and last pages are shared with bytes outside the buffer, and left alone.
  for (size_t p = 1; p + 1 < Resident.size(); ++p) ASSERT_TRUE(Resident[p] & 1) << "page " << p;
  for (size_t i = 0; i < Span; ++i) ASSERT_EQ(Bytes[i], i == Page + 99 ? 7 : 0) << "byte " << i;
  munmap(Region, Span);
}

// The helper maps nothing while the writer is still in its first block (where the window pumps
// its first events), then keeps a bounded lead and waits; on one core there is no helper.
TEST(PagesAhead, TheHelperWaitsForTheWriterAndKeepsABoundedLead) {
  const size_t Page = size_t(sysconf(_SC_PAGESIZE)), Block = size_t{2} << 20;
  const size_t Span = 64 * Block;
  const auto Blocks = [&](uint8_t* Region) {  // resident pages, in blocks, rounded up
    std::vector<unsigned char> Resident(Span / Page);
    EXPECT_EQ(mincore(Region, Span, Resident.data()), 0);
    size_t Pages = 0;
    for (unsigned char r : Resident) Pages += r & 1;
    return (Pages * Page + Block - 1) / Block;
  };
  // Once the mapping has stopped, with at least Least blocks mapped (a loaded machine may
  // start the helper late), or after 5 s.
  const auto Settled = [&](uint8_t* Region, size_t Least) {
    size_t Before = Blocks(Region);
    for (int i = 0; i < 150; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      const size_t Now = Blocks(Region);
      if (Now == Before && Now >= Least) break;
      Before = Now;
    }
    return Before;
  };
  cpu_set_t All;
  ASSERT_EQ(sched_getaffinity(0, sizeof All, &All), 0);
  struct TRestore {
    cpu_set_t& All;
    ~TRestore() { sched_setaffinity(0, sizeof All, &All); }
  } Restore{All};
  for (const bool OneCore : {false, true}) {
    if (!OneCore && CPU_COUNT(&All) < 2) continue;
    if (OneCore) {
      cpu_set_t One;
      CPU_ZERO(&One);
      for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &All)) {
          CPU_SET(c, &One);
          break;
        }
      }
      ASSERT_EQ(sched_setaffinity(0, sizeof One, &One), 0);
    }
    void* Memory = mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(Memory, MAP_FAILED);
    auto* Region = static_cast<uint8_t*>(Memory);
    {
      // Aligned to a block, so that the writer's first block is the buffer's first 2 MiB.
      uint8_t* Begin = Region + (Block - reinterpret_cast<uintptr_t>(Region) % Block) % Block;
      TPagesAhead Pages(Begin, Span - Block);
      Pages.Reach(1);
      EXPECT_EQ(Settled(Region, 1), 1u) << "one core: " << OneCore;
      Pages.Reach(Block + 1);  // the writer's second block: 2 blocks its own, and the lead
      const size_t Mapped = Settled(Region, OneCore ? 2 : 3);
      if (OneCore) {
        EXPECT_EQ(Mapped, 2u);
      } else {
        EXPECT_GT(Mapped, 2u);
        EXPECT_LE(Mapped, 2u + 16u);
      }
    }
    munmap(Memory, Span);
  }
}
#endif
