// The frames of a sound file as a chain's first link: a reader that goes front to back only (a
// pipe) is read as the stages read it, a little behind and skipping ahead, and a sound spooled
// from it is read at any position.
#include "wave/ReaderSource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <variant>

#include "sound/Errors.h"
#include "tests/PipedInput.h"
#include "tests/RecordingSink.h"
#include "tests/WaveBuilder.h"
#include "wave/WaveReader.h"

using namespace wave_builder;

namespace {

// A sound in memory that gives its frames as a pipe does: each once, front to back, and then
// no more. It counts the reads that asked for anything else.
class TPipeReader final : public ISoundReader {
 public:
  TPipeReader(TSoundFormat Format, TBytes Bytes, bool Known)
      : Layout(Format), Bytes(std::move(Bytes)), Known(Known) {}

  int OutOfOrder = 0;

  TSoundFormat Format() const override { return Layout; }
  bool LengthKnown() const override { return Known; }
  uint64_t FrameCount() const override { return Known ? Whole() : 0; }
  std::vector<uint8_t> Tail() override {
    return {Bytes.end() - static_cast<std::ptrdiff_t>(TailSize()), Bytes.end()};
  }
  size_t TailSize() const override { return Known ? Bytes.size() % Layout.FrameBytes() : 0; }
  bool RandomAccess() const override { return false; }
  void ReadFrames(uint64_t First, uint64_t Count, uint8_t* Out) override {
    if (ReadFramesUpTo(First, Count, Out) < Count) Raise(errors::TFileEndsEarly{"pipe", 0});
  }
  uint64_t ReadFramesUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override {
    if (First != Next) ++OutOfOrder;
    const uint64_t n = std::min(Count, Whole() - std::min(First, Whole()));
    const size_t Frame = Layout.FrameBytes();
    std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(First * Frame), n * Frame, Out);
    Next = First + n;
    return n;
  }
  void ReadSound(TSoundData&, IProgressSink&) override { ADD_FAILURE() << "not for a chain"; }
  const std::string& Name() const override { return PipeName; }
  bool SameFile(int) const override { return false; }

 private:
  uint64_t Whole() const { return Bytes.size() / Layout.FrameBytes(); }
  TSoundFormat Layout;
  TBytes Bytes;
  bool Known;
  uint64_t Next = 0;
  std::string PipeName = "pipe";
};

TBytes Noise(size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  TBytes b(Size);
  for (auto& x : b) x = static_cast<uint8_t>(Random());
  return b;
}

// A stereo 24-bit sound: 6-byte frames, so the ring's 4 MiB hold no whole number of them.
constexpr TSoundFormat Stereo24{2, 48000, 24};

TEST(ReaderSource, APipeReadAsStagesReadItGivesItsFrames) {
  const size_t Frame = Stereo24.FrameBytes();
  const TBytes Sound = Noise(3000000 * Frame + 5, 1);
  for (const bool Known : {true, false}) {
    TPipeReader Pipe(Stereo24, Sound, Known);
    const auto Source = ReaderSource(Pipe);
    EXPECT_EQ(Source->LengthKnown(), Known);
    std::mt19937_64 Reads(2);
    TBytes Got(300000 * Frame);
    uint64_t Wrong = 0, Frames = Sound.size() / Frame;
    for (uint64_t First = 0;;) {
      // A little behind (up to half the ring) or a skip ahead, then a range of any size.
      const uint64_t Back = Reads() % 4 == 0 ? Reads() % 350000 : Reads() % 3;
      First = Reads() % 3 == 0 ? std::min(Frames, First + Reads() % 200000)
                               : First - std::min(First, Back);
      const uint64_t Count = 1 + Reads() % (Reads() % 4 == 0 ? 300000 : 5000);
      uint64_t n = Count;
      if (Known && First + Count > Frames) break;
      if (Known) {
        Source->Read(First, Count, Got.data());
      } else {
        n = Source->ReadUpTo(First, Count, Got.data());
      }
      if (!std::equal(Got.begin(), Got.begin() + static_cast<std::ptrdiff_t>(n * Frame),
                      Sound.begin() + static_cast<std::ptrdiff_t>(First * Frame))) {
        ++Wrong;
      }
      First += n;
      if (n < Count) {
        // The end of a sound of unknown length: its whole frames, its partial one dropped.
        EXPECT_EQ(First, Frames);
        EXPECT_EQ(Source->FrameCount(), Frames);
        break;
      }
    }
    EXPECT_EQ(Wrong, 0u) << Known;
    EXPECT_EQ(Pipe.OutOfOrder, 0) << Known;
    EXPECT_EQ(Source->Tail(), Known ? TBytes(Sound.end() - 5, Sound.end()) : TBytes{});
  }
}

TEST(ReaderSource, APipeCannotGoFurtherBackThanItsRing) {
  const size_t Frame = Stereo24.FrameBytes();
  TPipeReader Pipe(Stereo24, Noise(2000000 * Frame, 3), true);
  const auto Source = ReaderSource(Pipe);
  TBytes Got(Frame);
  Source->Read(1500000, 1, Got.data());
  // 4 MiB of 6-byte frames behind the furthest one read is still there; one more is not.
  const uint64_t Ring = ((uint64_t{4} << 20) + Frame - 1) / Frame;
  Source->Read(1500001 - Ring, 1, Got.data());
  try {
    Source->Read(1500000 - Ring, 1, Got.data());
    ADD_FAILURE() << "no error";
  } catch (const ESonoflexError& e) {
    const auto* Read = std::get_if<errors::TStreamRead>(&e.Error);
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->SystemError, ESPIPE);
  }
}

// What a reader copies to a spool reads back at any position, its tail included: frame by
// frame for any reader, its bytes as they are for WAVE's.
TEST(ReaderSource, ASpooledSoundReadsBackAtAnyPosition) {
  const size_t Frame = Stereo24.FrameBytes();
  const TBytes Sound = Noise(100000 * Frame + 4, 4);
  const TBytes Whole(Sound.begin(), Sound.end() - 4);
  struct TCase {
    const char* Name;
    bool Wave, Known;
    TBytes Spooled;
  };
  for (const TCase& c :
       {TCase{"any reader", false, true, Sound},
        TCase{"any reader, length unknown", false, false, Whole}, TCase{"WAVE", true, true, Sound},
        TCase{"WAVE, length unknown", true, false, Whole}}) {
    TRecordingSink Sink;
    TSpool Spool;
    uint64_t Size = 0;
    if (c.Wave) {
      const TBytes File =
          Riff({Fmt(1, 2, 48000, 24), Claiming(Data(Sound), c.Known ? Sound.size() : 0xFFFFFFFF)});
      TPipedInput Input(File);
      TWaveReader Reader("-", TInput::StandardInput);
      Size = Reader.CopyTo(Spool, Sink);
    } else {
      TPipeReader Reader(Stereo24, Sound, c.Known);
      Size = Reader.CopyTo(Spool, Sink);
    }
    ASSERT_EQ(Size, c.Spooled.size()) << c.Name;
    const auto Source = SpoolSource(Spool, Stereo24, Size);
    ASSERT_EQ(Source->FrameCount(), 100000u) << c.Name;
    TBytes Got(Frame);
    uint64_t Wrong = 0;
    for (uint64_t f = Source->FrameCount(); f-- > 0;) {
      Source->Read(f, 1, Got.data());
      if (!std::equal(Got.begin(), Got.end(),
                      c.Spooled.begin() + static_cast<std::ptrdiff_t>(f * Frame))) {
        ++Wrong;
      }
    }
    EXPECT_EQ(Wrong, 0u) << c.Name;
    EXPECT_EQ(Source->Tail(), TBytes(c.Spooled.begin() + static_cast<std::ptrdiff_t>(Whole.size()),
                                     c.Spooled.end()))
        << c.Name;
  }
}

}  // namespace
