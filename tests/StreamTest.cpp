#include "transform/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <random>
#include <sstream>

#include "messages/ErrorText.h"
#include "sound/Errors.h"
#include "tests/RecordingSink.h"
#include "tests/WaveBuilder.h"
#include "transform/Operations.h"
#include "transform/Transforms.h"
#include "wave/ReaderSource.h"

namespace {

using TBytes = std::vector<uint8_t>;

// One operation of a chain: a row of the registry and its factor.
struct TOperation {
  TOperation(std::string_view Word, TFactor K = 0) : Row(FindOperation(Word)), K(K) {}
  TOperation(const TOperationInfo* Row, TFactor K) : Row(Row), K(K) {}
  const TOperationInfo* Row;
  TFactor K;
};
using TChain = std::vector<TOperation>;

std::string Describe(const TSoundData& Sound, const TChain& Chain) {
  std::ostringstream s;
  s << Sound.Channels << "x" << Sound.BitsPerSample << ", " << Sound.Data.size() << " bytes:";
  for (const TOperation& Op : Chain) {
    s << " " << Op.Row->Word;
    if (Op.Row->TakesFactor()) s << " " << TFactorRule::Text(Op.K);
  }
  return s.str();
}

// What the window computes: the rows' whole-sound transforms one after another.
TBytes InMemory(TSoundData Sound, const TChain& Chain) {
  TRecordingSink Quiet;
  for (const TOperation& Op : Chain) {
    if (Op.Row->InPlace) {
      Op.Row->InPlace(Sound, Op.K, Quiet);
    } else {
      Sound = Op.Row->Build(Sound, Op.K, Quiet, 0);
    }
  }
  return TBytes(Sound.Data.begin(), Sound.Data.end());
}

// The chain as the batch program builds it over Source (by default the sound in memory).
std::unique_ptr<IFrameSource> Streamed(const TSoundData& Sound, const TChain& Chain,
                                       size_t Scratch = StageScratchBytes,
                                       std::unique_ptr<IFrameSource> Source = nullptr) {
  TRecordingSink Quiet;
  if (!Source) Source = MemorySource(Sound.Format(), Sound.Data);
  for (const TOperation& Op : Chain) {
    // As the batch program builds its chain: out of order only over what can seek.
    if (Op.Row->RandomAccess && !Source->RandomAccess()) Source = Spooled(std::move(Source), Quiet);
    Source = Op.Row->Stage(std::move(Source), Op.K, Scratch);
  }
  return Source;
}

// Frames [First, First + Count), each block read into a buffer of exactly its size so that a
// stage writing past the range shows under the sanitizer.
TBytes ReadRange(IFrameSource& Source, uint64_t First, uint64_t Count, auto&& NextBlock) {
  TBytes Out;
  for (uint64_t f = First; f < First + Count;) {
    const uint64_t n = std::min<uint64_t>(NextBlock(), First + Count - f);
    TBytes Block(n * Source.FrameSize());
    Source.Read(f, n, Block.data());
    Out.insert(Out.end(), Block.begin(), Block.end());
    f += n;
  }
  return Out;
}

// The whole sound front to back, as a writer would take it: frames in blocks, then the tail.
TBytes ReadAll(IFrameSource& Source, auto&& NextBlock) {
  TBytes Out = ReadRange(Source, 0, Source.FrameCount(), NextBlock);
  const TBytes Tail = Source.Tail();
  Out.insert(Out.end(), Tail.begin(), Tail.end());
  return Out;
}

TSoundData Noise(uint16_t Channels, uint16_t Bits, size_t Frames, size_t Tail, std::mt19937& Random,
                 TSampleType Type = TSampleType::Integer) {
  TSoundData s{Channels, 44100, Bits, Type, {}};
  s.Data.resize(Frames * FrameSize(s) + Tail);
  for (auto& b : s.Data) b = static_cast<uint8_t>(Random());
  return s;
}

// Operations of the registry with random factors in their ranges (and random options); only
// those that read their input in order where InOrder.
TChain RandomChain(size_t Length, std::mt19937& Random, bool InOrder = false) {
  std::vector<const TOperationInfo*> Rows;
  for (const TOperationInfo* Row : Operations()) {
    if (!InOrder || !Row->RandomAccess) Rows.push_back(Row);
  }
  TChain Chain;
  for (size_t i = 0; i < Length; ++i) {
    const TOperationInfo* Row = Rows[Random() % Rows.size()];
    const TFactorRule& Rule = Row->Factor;
    // A factor of the row's steps: whole numbers, or hundredths for the decimal rows.
    const double Unit = std::pow(10.0, -static_cast<int>(Rule.Decimals));
    const auto Steps = static_cast<unsigned>(std::lround((Rule.Max - Rule.Min) / Unit)) + 1;
    const double Value = Rule.Min + Unit * (Random() % Steps);
    const unsigned Options = Random() % (1u << Row->Options.size());
    Chain.push_back({Row, Row->TakesFactor() ? TFactor(Value, Options) : 0});
  }
  return Chain;
}

// Speed, tempo and pitch in chains with the designed rows, read in blocks of any size, front to
// back or backwards (as a reverse after them reads them), give the window's bytes.
TEST(Stream, LibraryRowsReadInAnyBlocksGiveTheWholeSoundBytes) {
  std::mt19937 Random(29);
  const TChain Chains[] = {{{"speed", 0.75}},
                           {{"tempo", 1.6}, {"reverse"}},
                           {{"pitch", TFactor(-2, 1)}, {"speed-up", 2}},
                           {{"slow-down", 3}, {"speed", 2.5}, {"reverse"}},
                           {{"speed", 0.26}, {"tempo", 0.5}}};
  for (const TChain& Chain : Chains) {
    const TSoundData Sound = Noise(2, 16, 3000 + Random() % 3000, Random() % 4, Random);
    const TBytes Expected = InMemory(Sound, Chain);
    const auto Chained = Streamed(Sound, Chain);
    for (const uint64_t Block : {uint64_t{1} << 12, uint64_t{777}, ~uint64_t{0}}) {
      ASSERT_EQ(ReadAll(*Chained, [&] { return Block; }), Expected)
          << Describe(Sound, Chain) << ", blocks of " << Block;
    }
    ASSERT_EQ(ReadAll(*Chained, [&] { return 1 + Random() % 5000; }), Expected)
        << Describe(Sound, Chain) << ", random blocks";
  }
}

// A source that counts the frames read of it.
class TCounted final : public IFrameSource {
 public:
  TCounted(const TSoundData& Sound, uint64_t& Frames)
      : Source(MemorySource(Sound.Format(), Sound.Data)), Frames(Frames) {}
  TSoundFormat Format() const override { return Source->Format(); }
  uint64_t FrameCount() const override { return Source->FrameCount(); }
  void Read(uint64_t First, uint64_t Count, uint8_t* Out) override {
    Frames += Count;
    Source->Read(First, Count, Out);
  }
  std::vector<uint8_t> Tail() override { return Source->Tail(); }

 private:
  std::unique_ptr<IFrameSource> Source;
  uint64_t& Frames;
};

// A library's pass is made once however the stages above read it: a slow-down's reads a frame
// behind are served from what the stage keeps, and a reverse reads a spool of it.
TEST(Stream, ALibraryRowIsRunOncePerReadOfTheChain) {
  std::mt19937 Random(30);
  const TChain Chains[] = {{{"tempo", 1.5}, {"slow-down", 3}},
                           {{"speed", 0.8}, {"reverse"}},
                           {{"pitch", 1}, {"slow-down", 2}, {"speed-up", 3}, {"reverse"}},
                           {{"reverse"}, {"tempo", 0.7}, {"reverse"}, {"reverse"}}};
  for (const TChain& Chain : Chains) {
    const TSoundData Sound = Noise(2, 16, 30000, 1, Random);
    uint64_t Read = 0;
    const auto Chained = Streamed(Sound, Chain, 4096, std::make_unique<TCounted>(Sound, Read));
    ASSERT_EQ(ReadAll(*Chained, [] { return 777; }), InMemory(Sound, Chain))
        << Describe(Sound, Chain);
    EXPECT_EQ(Read, 30000u) << Describe(Sound, Chain);
  }
}

// The batch program reads a chain of known length in fixed blocks until one falls short, so a
// length that is a whole number of blocks ends with a read at the end itself. Every stage, and
// the chains that spool a library's pass, say 0 there without reading their input again, and
// an engine's pass is not restarted by it: the frames just behind are still served from what it
// keeps.
TEST(Stream, EveryStageAnswersAReadAtItsEndWithoutANewPass) {
  std::mt19937 Random(34);
  std::vector<TChain> Chains;
  for (const TOperationInfo* Row : Operations()) {
    const TFactorRule& Rule = Row->Factor;
    const double Unit = std::pow(10.0, -static_cast<int>(Rule.Decimals));
    const double Middle = Rule.Min + Unit * std::round((Rule.Max - Rule.Min) / 2 / Unit);
    Chains.push_back({{Row, Row->TakesFactor() ? TFactor(Middle, 0) : 0}});
  }
  Chains.push_back({{"tempo", 0.8}, {"reverse"}});
  Chains.push_back({{"pitch", 1}, {"slow-down", 2}});
  for (const TChain& Chain : Chains) {
    const TSoundData Sound = Noise(2, 16, 20000, 1, Random);
    const TBytes Expected = InMemory(Sound, Chain);
    uint64_t Read = 0;
    const auto Chained = Streamed(Sound, Chain, 4096, std::make_unique<TCounted>(Sound, Read));
    const uint64_t Frames = Chained->FrameCount(), Step = Chained->FrameSize();
    ASSERT_GT(Frames, 1u) << Describe(Sound, Chain);
    TBytes Out(Frames * Step);
    ASSERT_EQ(Chained->ReadUpTo(0, Frames, Out.data()), Frames) << Describe(Sound, Chain);
    const uint64_t ReadBefore = Read;
    TBytes Past(Step, 0xA5);
    EXPECT_EQ(Chained->ReadUpTo(Frames, Frames, Past.data()), 0u) << Describe(Sound, Chain);
    EXPECT_EQ(Read, ReadBefore) << Describe(Sound, Chain) << ": read its input at the end";
    TBytes Last(Step);
    ASSERT_EQ(Chained->ReadUpTo(Frames - 1, 1, Last.data()), 1u) << Describe(Sound, Chain);
    if (!Chained->RandomAccess()) {
      EXPECT_EQ(Read, ReadBefore) << Describe(Sound, Chain) << ": the pass began again";
    }
    EXPECT_TRUE(std::equal(Last.begin(), Last.end(), Out.end() - static_cast<ptrdiff_t>(Step)))
        << Describe(Sound, Chain);
    const TBytes Tail = Chained->Tail();
    Out.insert(Out.end(), Tail.begin(), Tail.end());
    EXPECT_EQ(Out, Expected) << Describe(Sound, Chain);
  }
}

// The sample widths and types the random chains take.
struct TWidth {
  uint16_t Bits;
  TSampleType Type = TSampleType::Integer;
};
constexpr TWidth Widths[] = {
    {12}, {8}, {16}, {24}, {32}, {32, TSampleType::Float}, {64, TSampleType::Float}};

TEST(Stream, RandomChainsReadInAnyBlocksGiveTheWholeSoundBytes) {
  std::mt19937 Random(12);
  for (int Trial = 0; Trial < 600; ++Trial) {
    const TWidth Width = Widths[Random() % std::size(Widths)];
    const uint16_t Channels = 1 + Random() % 6, Bits = Width.Bits;
    const size_t Frames = Trial % 10 == 0 ? Random() % 3 : Random() % 40;
    const size_t Size = Channels * ((Bits + 7u) / 8u);
    const TSoundData Sound = Noise(Channels, Bits, Frames, Random() % Size, Random, Width.Type);
    const TChain Chain = RandomChain(1 + Trial % 4, Random);
    const TBytes Expected = InMemory(Sound, Chain);

    // One chain for every way of reading it, so a stage's leftovers from an earlier read
    // would show too. Blocks of 1 to 6 frames meet K - 1, K and K + 1 for every factor.
    const auto Chained = Streamed(Sound, Chain);
    for (uint64_t Block = 1; Block <= 6; ++Block) {
      ASSERT_EQ(ReadAll(*Chained, [&] { return Block; }), Expected)
          << Describe(Sound, Chain) << ", blocks of " << Block;
    }
    ASSERT_EQ(ReadAll(*Chained, [&] { return 1 + Random() % 17; }), Expected)
        << Describe(Sound, Chain) << ", random blocks";
    ASSERT_EQ(ReadAll(*Chained, [] { return ~uint64_t{0}; }), Expected)
        << Describe(Sound, Chain) << ", one read";
  }
}

// A sound whose end shows only when a read reaches it, as a pipe's of unknown size: served only
// through ReadUpTo.
class TOpenEnded final : public IFrameSource {
 public:
  explicit TOpenEnded(const TSoundData& Sound) : Sound(Sound) {}
  TSoundFormat Format() const override { return Sound.Format(); }
  uint64_t FrameCount() const override { return Seen; }
  bool LengthKnown() const override { return false; }
  void Read(uint64_t, uint64_t, uint8_t*) override { ADD_FAILURE() << "Read of an open end"; }
  uint64_t ReadUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    const uint64_t Frames = Sound.Data.size() / FrameSize();
    const uint64_t n = First >= Frames ? 0 : std::min(Count, Frames - First);
    std::copy_n(Sound.Data.data() + First * FrameSize(), n * FrameSize(), Out);
    Seen = std::max(Seen, First + n);
    return n;
  }
  std::vector<uint8_t> Tail() override { return {}; }

 private:
  const TSoundData& Sound;
  uint64_t Seen = 0;
};

// Speed-ups and slow-downs of such a sound, read front to back in any blocks until a read falls
// short, give what they give of the same sound of known length: the end holds exactly as there.
TEST(Stream, ChainsOverASoundOfUnknownLengthGiveTheKnownLengthsBytes) {
  std::mt19937 Random(21);
  for (int Trial = 0; Trial < 600; ++Trial) {
    const TWidth Width = Widths[1 + Random() % (std::size(Widths) - 1)];  // 12 bits aside
    const uint16_t Channels = 1 + Random() % 6, Bits = Width.Bits;
    const size_t Frames = Trial % 10 == 0 ? Random() % 3 : Random() % 60;
    const TSoundData Sound = Noise(Channels, Bits, Frames, 0, Random, Width.Type);
    const TChain Chain = RandomChain(1 + Trial % 3, Random, true);
    const TBytes Expected = InMemory(Sound, Chain);
    // Scratch of a few bytes splits every read inside the stages, frame by frame.
    const size_t Scratch = Trial % 2 ? 1 + Random() % 64 : StageScratchBytes;
    std::unique_ptr<IFrameSource> Source = std::make_unique<TOpenEnded>(Sound);
    for (const TOperation& Op : Chain) Source = Op.Row->Stage(std::move(Source), Op.K, Scratch);
    ASSERT_FALSE(Source->LengthKnown());
    TBytes Out;
    for (uint64_t f = 0;;) {
      const uint64_t Want = 1 + Random() % 23;
      TBytes Block(Want * Source->FrameSize());
      const uint64_t n = Source->ReadUpTo(f, Want, Block.data());
      ASSERT_LE(n, Want);
      Out.insert(Out.end(), Block.begin(),
                 Block.begin() + static_cast<ptrdiff_t>(n * Source->FrameSize()));
      f += n;
      if (n < Want) break;
    }
    ASSERT_EQ(Out, Expected) << Describe(Sound, Chain) << ", scratch " << Scratch;
    EXPECT_EQ(Source->FrameCount() * Source->FrameSize(), Expected.size())
        << Describe(Sound, Chain);
  }
}

// Sounds larger than a stage's scratch, so that single reads are split inside the stages, in
// frames too wide for the fixed-size moves.
TEST(Stream, ARangeReadAnywhereIsThatRangeOfTheWholeResult) {
  std::mt19937 Random(13);
  const TSoundData Sound = Noise(15, 24, 7001, 44, Random);
  for (const TChain& Chain :
       {TChain{{"slow-down", 3}, {"reverse"}, {"speed-up", 2}, {"slow-down", 2}},
        TChain{{"reverse"}, {"slow-down", 5}},
        TChain{{"speed-up", 3}, {"reverse"}, {"slow-down", 4}}}) {
    const TBytes Expected = InMemory(Sound, Chain);
    const auto Chained = Streamed(Sound, Chain);
    const uint64_t Frames = Chained->FrameCount(), Size = Chained->FrameSize();
    ASSERT_EQ(ReadAll(*Chained, [] { return ~uint64_t{0}; }), Expected) << Describe(Sound, Chain);
    for (int i = 0; i < 20; ++i) {
      const uint64_t First = Random() % Frames, Count = Random() % (Frames - First + 1);
      const TBytes Range = ReadRange(*Chained, First, Count, [] { return ~uint64_t{0}; });
      ASSERT_EQ(Range,
                TBytes(Expected.begin() + First * Size, Expected.begin() + (First + Count) * Size))
          << Describe(Sound, Chain) << ", frames " << First << " + " << Count;
    }
  }
}

TEST(Stream, BadFactorsSourcesAndRangesAreRefused) {
  const TBytes Bytes(10);
  for (unsigned K : {0u, 1u, 6u}) {
    EXPECT_THROW(SpedUp(MemorySource({1, 8000, 16}, Bytes), K), ESonoflexError);
    EXPECT_THROW(SlowedDown(MemorySource({1, 8000, 16}, Bytes), K), ESonoflexError);
  }
  // Every refusal is an error of our own with a message in both languages.
  const auto KindOf = [](auto&& Call) {
    try {
      Call();
    } catch (const ESonoflexError& e) {
      EXPECT_NE(ErrorMessage(e.Error, TLanguage::English), "");
      EXPECT_NE(ErrorMessage(e.Error, TLanguage::Russian), "");
      return std::optional(e.Error.index());
    }
    return std::optional<size_t>();
  };
  const auto Kind = [](TError Error) { return std::optional(Error.index()); };
  EXPECT_EQ(KindOf([] { Reversed(nullptr); }), Kind(errors::TNoFrameSource{}));
  EXPECT_EQ(KindOf([&] {
              MemorySource({0, 8000, 16}, Bytes);
            }),
            Kind(errors::TFloatingPointDivisionByZero{}));

  const auto Chained = SlowedDown(MemorySource({1, 8000, 16}, Bytes), 2);
  TBytes Out(2 * 10 + 2);
  EXPECT_NO_THROW(Chained->Read(10, 0, Out.data()));
  for (const auto& [First, Count] :
       std::vector<std::pair<uint64_t, uint64_t>>{{9, 2}, {11, 0}, {1, ~uint64_t{0}}}) {
    EXPECT_EQ(KindOf([&] { Chained->Read(First, Count, Out.data()); }),
              Kind(errors::TFramesOutOfRange{}));
  }
}

}  // namespace
