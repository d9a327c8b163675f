#include "sound/Peaks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// The column of frame f, worked out from f alone: the last column whose first frame is at or
// before f, with column c starting at frame floor(c x N / W).
unsigned ColumnOf(uint64_t f, uint64_t Frames, unsigned Columns) {
  return static_cast<unsigned>(((f + 1) * Columns - 1) / Frames);
}

std::vector<TPeak> Reference(const TSoundData& Sound, unsigned Columns) {
  std::vector<TPeak> Peaks(size_t{Columns} * Sound.Channels);
  const uint64_t Frames = Sound.Data.size() / FrameSize(Sound);
  for (uint64_t f = 0; f < Frames; ++f) {
    for (unsigned ch = 0; ch < Sound.Channels; ++ch) {
      TPeak& p = Peaks[size_t{ColumnOf(f, Frames, Columns)} * Sound.Channels + ch];
      p.Merge({GetSample(f, ch, Sound), GetSample(f, ch, Sound)});
    }
  }
  return Peaks;
}

// Random bytes, a trailing partial frame, and the width's extremes at random places.
TSoundData RandomSound(std::mt19937& Random, uint16_t Bits, uint16_t Channels, uint64_t Frames) {
  TSoundData s{Channels, 44100, Bits, {}};
  const size_t Step = FrameSize(s);
  s.Data.resize(Frames * Step + (Step > 1 ? 1 : 0));
  for (auto& Byte : s.Data) Byte = static_cast<uint8_t>(Random());
  const int32_t Highest = static_cast<int32_t>((uint64_t{1} << (8 * BytesPerSample(s) - 1)) - 1);
  for (int i = 0; Frames != 0 && i < 3; ++i) {
    SetSample(Random() % Frames, Random() % Channels, s, Highest);
    SetSample(Random() % Frames, Random() % Channels, s, -Highest - 1);
  }
  return s;
}

std::string Describe(const TSoundData& s, unsigned Columns) {
  return std::to_string(s.BitsPerSample) + "-bit, " + std::to_string(s.Channels) + " channels, " +
         std::to_string(s.Data.size() / FrameSize(s)) + " frames, " + std::to_string(Columns) +
         " columns";
}

TEST(Peaks, EveryFrameLiesInExactlyOneColumn) {
  for (uint64_t Frames : {1, 5, 7, 8, 9, 1000, 1001}) {
    for (unsigned Columns : {1u, 3u, 8u, 640u}) {
      uint64_t Next = 0;
      for (unsigned c = 0; c < Columns; ++c) {
        const uint64_t Begin = ColumnBegin(c, Columns, Frames);
        const uint64_t End = ColumnBegin(c + 1, Columns, Frames);
        ASSERT_EQ(Begin, Next) << Frames << " frames, column " << c;
        ASSERT_LE(Begin, End);
        for (uint64_t f = Begin; f < End; ++f) ASSERT_EQ(ColumnOf(f, Frames, Columns), c);
        Next = End;
      }
      EXPECT_EQ(Next, Frames);
      // With at least as many frames as columns no column is empty.
      if (Frames >= Columns) {
        for (unsigned c = 0; c < Columns; ++c) {
          EXPECT_LT(ColumnBegin(c, Columns, Frames), ColumnBegin(c + 1, Columns, Frames));
        }
      }
    }
  }
}

// Each format against the codec, from the columns directly and from a summary, through the
// fastest loop and the portable one; frame counts below, at and above the column count, and
// long enough for columns to span several summary blocks.
TEST(Peaks, EveryColumnHoldsTheLeastAndGreatestSampleOfItsFrames) {
  std::mt19937 Random(19);
  for (uint16_t Bits : {8, 16, 24, 32}) {
    for (uint16_t Channels = 1; Channels <= 6; ++Channels) {
      for (unsigned Columns : {1u, 7u, 64u}) {
        for (uint64_t Frames :
             {uint64_t{0}, uint64_t{1}, uint64_t{Columns - 1}, uint64_t{Columns},
              uint64_t{Columns + 1}, uint64_t{3 * Columns + 5}, uint64_t{2999}, uint64_t{40000}}) {
          const TSoundData s = RandomSound(Random, Bits, Channels, Frames);
          const auto Expected = Reference(s, Columns);
          SCOPED_TRACE(Describe(s, Columns));
          EXPECT_EQ(ColumnPeaks(s, Columns), Expected);
          const auto Summary = TPeakSummary::Make(s, 2);
          ASSERT_TRUE(Summary);
          EXPECT_EQ(Summary->Columns(s, Columns), Expected);

          std::vector<TPeak> Portable(Channels), Fastest(Channels);
          NPeaks::PortableMergeRangePeaks(s.Data.data(), Frames, Channels, BytesPerSample(s),
                                          Portable.data());
          MergeRangePeaks(s.Data.data(), Frames, Channels, BytesPerSample(s), Fastest.data());
          EXPECT_EQ(Portable, Fastest);
        }
      }
    }
  }
}

// A reverse's picture comes from the summary before it, mirrored: the same columns as the
// reversed sound's own, at every width, and mirrored twice the first summary's again.
TEST(Peaks, AMirroredSummaryIsTheReversedSoundsSummary) {
  std::mt19937 Random(23);
  for (uint16_t Bits : {8, 24}) {
    for (uint16_t Channels : {1, 3}) {
      for (uint64_t Frames : {uint64_t{0}, uint64_t{1}, uint64_t{255}, uint64_t{4096},
                              uint64_t{40000 + Random() % 5000}}) {
        const TSoundData s = RandomSound(Random, Bits, Channels, Frames);
        TSoundData Reversed = s;
        const size_t Step = FrameSize(s);
        for (uint64_t f = 0; f < Frames; ++f) {
          std::copy_n(s.Data.begin() + static_cast<std::ptrdiff_t>(f * Step), Step,
                      Reversed.Data.begin() + static_cast<std::ptrdiff_t>((Frames - 1 - f) * Step));
        }
        const auto Summary = TPeakSummary::Make(s);
        ASSERT_TRUE(Summary);
        const TPeakSummary Back = Summary->Mirrored(), Again = Back.Mirrored();
        EXPECT_TRUE(Back.Fits(Reversed));
        for (unsigned Columns : {1u, 7u, 640u, 2560u}) {
          SCOPED_TRACE(Describe(s, Columns));
          EXPECT_EQ(Back.Columns(Reversed, Columns), Reference(Reversed, Columns));
          EXPECT_EQ(Again.Columns(s, Columns), Reference(s, Columns));
        }
      }
    }
  }
}

// Random samples reach the width's extremes in every block, so a summary one frame out of phase
// draws the same picture: one impulse in silence, swept across the blocks' edges (at multiples
// of 256 frames, whatever a block's size), is drawn where it lies only when the phase is right.
TEST(Peaks, AMirroredSummaryDrawsAnImpulseAtEveryBlockEdge) {
  // 40 x 256 + 100 frames: the last block is partial, so the mirror's phase is not 0.
  const uint64_t Frames = 10340;
  TSoundData Silent{2, 44100, 16, TSampleBytes(Frames * 4)};
  for (uint64_t Edge = 256; Edge < Frames; Edge += 256) {
    for (uint64_t f = Edge - 1; f <= Edge; ++f) {
      TSoundData s = Silent, Reversed = Silent;
      SetSample(f, 1, s, -1000);
      SetSample(Frames - 1 - f, 1, Reversed, -1000);
      const TPeakSummary Back = TPeakSummary::Make(s)->Mirrored();
      for (unsigned Columns : {1u, 3u, 640u}) {
        SCOPED_TRACE("impulse at frame " + std::to_string(f) + ", " + std::to_string(Columns) +
                     " columns");
        ASSERT_EQ(Back.Columns(Reversed, Columns), Reference(Reversed, Columns));
        ASSERT_EQ(Back.Mirrored().Columns(s, Columns), Reference(s, Columns));
      }
    }
  }
}

TEST(Peaks, ExtremesOfEachWidth) {
  struct TCase {
    uint16_t Bits;
    std::vector<uint8_t> Bytes;  // mono: the loudest low and high samples among others
    TPeak Expected;
  };
  const TCase Cases[] = {
      {8, {0x80, 0x00, 0xFF, 0x90}, {-128, 127}},
      {8, {0x80, 0x80, 0x80, 0x80}, {0, 0}},  // silence is 128
      {16, {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00}, {-32768, 32767}},
      {24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, {-8388608, 8388607}},
      {32, {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}, {INT32_MIN, INT32_MAX}},
  };
  for (const auto& c : Cases) {
    // Repeated so the vector loop sees them too, not only its scalar tail.
    TSoundData s{1, 8000, c.Bits, {}};
    for (int i = 0; i < 100; ++i) s.Data.insert(s.Data.end(), c.Bytes.begin(), c.Bytes.end());
    EXPECT_EQ(ColumnPeaks(s, 1), std::vector<TPeak>{c.Expected}) << c.Bits << "-bit";
  }
}

template <class T>
TSampleBytes FloatBytes(const std::vector<T>& Values) {
  TSampleBytes Bytes(Values.size() * sizeof(T));
  std::memcpy(Bytes.data(), Values.data(), Bytes.size());
  return Bytes;
}

// Floating-point samples are drawn on the 32-bit scale, full scale at +-1.0: beyond it they
// clip, infinities too, and a NaN counts as silence, so it cannot hide a block's other samples.
TEST(Peaks, FloatSamplesAreScaledClippedAndNanIsSilence) {
  const float Inf = std::numeric_limits<float>::infinity();
  const float Nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    std::vector<float> Samples;
    TPeak Expected;
  };
  const TCase Cases[] = {
      {{0.5f, -0.25f}, {-536870912, 1073741824}},
      {{1.0f, -1.0f}, {INT32_MIN, INT32_MAX}},
      {{3.0f, -7.5f}, {INT32_MIN, INT32_MAX}},
      {{Inf, 0.0f}, {0, INT32_MAX}},
      {{-Inf, 0.125f}, {INT32_MIN, 268435456}},
      {{Nan, 0.5f}, {0, 1073741824}},
      {{0.5f, Nan}, {0, 1073741824}},
      {{Nan, -0.5f, Nan}, {-1073741824, 0}},
      {{Nan, Nan}, {0, 0}},
  };
  for (const auto& c : Cases) {
    for (uint16_t Channels : {1, 2, 3}) {
      // Every channel the same samples, over many frames and summary blocks.
      std::vector<float> f32;
      std::vector<double> f64;
      for (int i = 0; i < 3000; ++i) {
        for (float v : c.Samples) {
          for (uint16_t ch = 0; ch < Channels; ++ch) f32.push_back(v), f64.push_back(v);
        }
      }
      const TSoundData Single{Channels, 8000, 32, TSampleType::Float, FloatBytes(f32)};
      const TSoundData Double{Channels, 8000, 64, TSampleType::Float, FloatBytes(f64)};
      const std::vector<TPeak> Expected(Channels, c.Expected);
      for (const TSoundData* s : {&Single, &Double}) {
        SCOPED_TRACE(std::to_string(s->BitsPerSample) + "-bit float, " + std::to_string(Channels) +
                     " channels, first " + std::to_string(c.Samples[0]));
        EXPECT_EQ(ColumnPeaks(*s, 1), Expected);
        EXPECT_EQ(TPeakSummary::Make(*s)->Columns(*s, 1), Expected);
        EXPECT_EQ(PeakFrames(*s), f32.size() / Channels);
      }
    }
  }
  EXPECT_EQ(PeakFullScale(TSoundFormat{1, 8000, 64, TSampleType::Float}), 2147483648.0);
  EXPECT_EQ(PeakFullScale(TSoundFormat{1, 8000, 16}), 32768.0);
}

TEST(Peaks, AStopGivesNoSummary) {
  std::mt19937 Random(5);
  const TSoundData s = RandomSound(Random, 16, 2, 100000);
  const std::atomic<bool> Stop = true;
  EXPECT_FALSE(TPeakSummary::Make(s, 1, &Stop));
  // A format no frame can be read in shows as silence.
  const TSoundData Wide{2, 8000, 48, TSampleBytes(60)};
  EXPECT_EQ(ColumnPeaks(Wide, 3), std::vector<TPeak>(6));
}

}  // namespace

// A zoomed view's columns: those of the frames in view alone, from the summary of the whole
// sound and from its mirror, wherever the view starts within a block.
TEST(Peaks, ColumnsOfAViewAreThoseOfItsFramesAlone) {
  std::mt19937 Random(31);
  const TSoundData s = RandomSound(Random, 16, 2, 20000);
  const auto Summary = TPeakSummary::Make(s);
  ASSERT_TRUE(Summary);
  for (const auto& [First, Count] : {std::pair<uint64_t, uint64_t>{0, 20000},
                                     {1, 5000},
                                     {255, 1025},
                                     {4097, 3},
                                     {19990, 10},
                                     {7000, 13000}}) {
    for (unsigned Columns : {1u, 7u, 640u}) {
      TSoundData View(s.Channels, s.SampleRate, s.BitsPerSample);
      View.Data.assign(
          s.Data.begin() + static_cast<std::ptrdiff_t>(First * FrameSize(s)),
          s.Data.begin() + static_cast<std::ptrdiff_t>((First + Count) * FrameSize(s)));
      SCOPED_TRACE(std::to_string(First) + "+" + std::to_string(Count) + " in " +
                   std::to_string(Columns));
      EXPECT_EQ(Summary->Columns(s, Columns, First, Count), Reference(View, Columns));
    }
  }
}

#include "sound/TimeText.h"

// Times as the window writes them: minutes under an hour, hours beyond; milliseconds cut, so a
// frame never reads as a time it has not reached.
TEST(TimeText, WritesMinutesOrHoursAndCutsMilliseconds) {
  const struct {
    uint64_t Frame;
    uint32_t Rate;
    bool Whole;
    const char* Text;
  } Cases[] = {
      {0, 44100, false, "0:00.000"},
      {44099, 44100, false, "0:00.999"},
      {44100, 44100, false, "0:01.000"},
      {44100 * 185 + 11025, 44100, false, "3:05.250"},
      {uint64_t{48000} * 3600 - 1, 48000, false, "59:59.999"},
      {uint64_t{48000} * 3600, 48000, false, "1:00:00.000"},
      {uint64_t{8000} * (25 * 3600 + 61) + 8, 8000, false, "25:01:01.001"},
      {44100 * 60, 44100, true, "1:00"},
      {44100 * 60 + 441, 44100, true, "1:00.010"},
      {123, 0, false, "0:00.000"},
  };
  for (const auto& c : Cases) EXPECT_EQ(TimeText(c.Frame, c.Rate, c.Whole), c.Text) << c.Frame;
}

// Snapped columns read the summary alone: a lone loud frame shows in one column only, at most a
// block's frames from its own; where columns are narrow they are the exact ones.
TEST(Peaks, SnappedColumnsHoldEveryFrameOnce) {
  TSoundData s(1, 8000, 16, TSampleBytes(2 * 6'000'000));
  const uint64_t Loud = 2'397'000;  // in the block that straddles columns 39 and 40
  SetSample(Loud, 0, s, 30000);
  const auto Summary = TPeakSummary::Make(s);
  ASSERT_TRUE(Summary);
  const unsigned Columns = 100;
  const auto Snapped = Summary->Columns(s, Columns, 0, 6'000'000, true);
  int Inked = 0;
  for (unsigned c = 0; c < Columns; ++c) {
    if (Snapped[c].Max != 30000) continue;
    ++Inked;
    EXPECT_GE(ColumnBegin(c + 1, Columns, 6'000'000) + 4096, Loud + 1);
    EXPECT_LE(ColumnBegin(c, Columns, 6'000'000), Loud + 4096);
  }
  EXPECT_EQ(Inked, 1);
  EXPECT_EQ(Summary->Columns(s, 640, 1'000'000, 50'000, true),
            Summary->Columns(s, 640, 1'000'000, 50'000));
}
