// The conversion between a sound's own samples and floating-point numbers: exact where the
// numbers can hold the samples, clipping and NaN counted on the way back, floats kept as they are.
#include "sound/SampleConvert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "sound/SampleCodec.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Every value of the narrow widths, and the ends and random values of the wide ones.
TBytes SamplesOf(unsigned Width, std::mt19937& Random) {
  TBytes Bytes;
  const auto Put = [&](uint32_t v) {
    // Stores v little-endian, low byte first, keeping only its Width lowest bytes: with Width 3, v
    // = 0x123456 gives the bytes 56 34 12.
    for (unsigned b = 0; b < Width; ++b) Bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
  };
  if (Width <= 2) {
    // Widths 1 and 2 are small enough to list whole: 256 and 65536 samples, every pattern once.
    for (uint32_t v = 0; v < (1u << (8 * Width)); ++v) Put(v);
  } else {
    // Top is every bit of the width set; for width 4 the general form would shift a 32-bit 1 by
    // 32, which is undefined, so the constant is written out.
    const uint32_t Top = Width == 4 ? 0xFFFFFFFFu : (1u << (8 * Width)) - 1;
    // The ends, plus the patterns either side of the middle of the range and one past it.
    for (uint32_t v : {0u, 1u, Top, Top >> 1, (Top >> 1) + 1, (Top >> 1) + 2}) Put(v);
    // Masking by Top keeps each random value inside the width.
    for (int i = 0; i < 100000; ++i) Put(static_cast<uint32_t>(Random()) & Top);
  }
  return Bytes;
}

TEST(SampleConvert, IntegersGoThroughDoubleAndBackExactly) {
  std::mt19937 Random(31);
  for (unsigned Width = 1; Width <= 4; ++Width) {
    const TSoundFormat Format{1, 8000, static_cast<uint16_t>(8 * Width)};
    const TBytes In = SamplesOf(Width, Random);
    const size_t Count = In.size() / Width;
    std::vector<double> Wide(Count);
    ToFloating(Format, In.data(), Count, Wide.data());
    TBytes Back(In.size());
    // FromFloating returns how many samples it clipped or turned from NaN; values that came from
    // samples must give none.
    EXPECT_EQ(FromFloating(Format, Wide.data(), Count, Back.data()), 0u) << Width;
    EXPECT_EQ(Back, In) << Width;
    // Full scale is +-1.0: the least sample is -1 exactly, the greatest just below 1.
    const double Least = *std::min_element(Wide.begin(), Wide.end());
    const double Greatest = *std::max_element(Wide.begin(), Wide.end());
    // These hold because every pattern, or the ends for wide widths, is in the input. For 16 bits
    // the greatest is 1 - 2^-15 = 32767/32768, and -32768 maps to -1 exactly.
    EXPECT_EQ(Least, -1.0) << Width;
    EXPECT_EQ(Greatest, 1.0 - std::ldexp(1.0, 1 - 8 * int(Width))) << Width;
    // Up to 24 bits floats hold them as exactly.
    if (Width <= 3) {
      std::vector<float> Narrow(Count);
      ToFloating(Format, In.data(), Count, Narrow.data());
      TBytes FromFloat(In.size());
      EXPECT_EQ(FromFloating(Format, Narrow.data(), Count, FromFloat.data()), 0u) << Width;
      EXPECT_EQ(FromFloat, In) << Width;
    }
  }
}

// Values past full scale clip to the width's ends and NaN becomes 0, each counted; a value just
// inside rounds to nearest.
TEST(SampleConvert, ClippedAndNanSamplesAreCounted) {
  const double Inf = std::numeric_limits<double>::infinity();
  const double Nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    uint16_t Bits;
    double In;
    int32_t Out;
    bool Counted;
  };
  // A 16-bit 1.0 would be 32768, one above the greatest sample, so it clips and is counted. -1.0
  // is -32768 exactly and is not.
  for (const TCase& c : {
           TCase{16, 1.0, 32767, true},
           TCase{16, 1.5, 32767, true},
           TCase{16, Inf, 32767, true},
           TCase{16, -1.0, -32768, false},
           TCase{16, -1.0 - 1.0 / 32768, -32768, true},
           TCase{16, -Inf, -32768, true},
           TCase{16, Nan, 0, true},
           TCase{16, 0.5 / 32768, 0, false},  // a tie: to even
           TCase{16, 1.5 / 32768, 2, false},
           TCase{8, 1.0, 127, true},
           TCase{8, -1.0, -128, false},
           TCase{8, Nan, 0, true},
           TCase{24, 2.0, 8388607, true},
           TCase{32, 1.0, 2147483647, true},
           TCase{32, -1.0, -2147483647 - 1, false},
           TCase{32, Nan, 0, true},
       }) {
    const TSoundFormat Format{1, 8000, c.Bits};
    // Four zeroed bytes fit the widest sample; a narrower width writes only the first ones.
    uint8_t Bytes[4] = {};
    EXPECT_EQ(FromFloating(Format, &c.In, 1, Bytes), c.Counted ? 1u : 0u)
        << c.Bits << " bits, " << c.In;
    int32_t Got = 0;
    // Load takes its width as a template argument, so the runtime width picks the instantiation.
    switch (Format.BytesPerSample()) {
      case 1:
        Got = TSampleCodec<1>::Load(Bytes);
        break;
      case 2:
        Got = TSampleCodec<2>::Load(Bytes);
        break;
      case 3:
        Got = TSampleCodec<3>::Load(Bytes);
        break;
      default:
        Got = TSampleCodec<4>::Load(Bytes);
    }
    EXPECT_EQ(Got, c.Out) << c.Bits << " bits, " << c.In;
  }
}

// Floating-point samples are stored and read as they are, the non-finite ones too; 64-bit ones
// read into floats round to nearest.
TEST(SampleConvert, FloatsAreKeptAsTheyAre) {
  // 1e-300 is below float's range and 1 + 2^-30 falls between floats, so the narrowing check below
  // has rounding to show.
  const std::vector<double> Values = {0.0,
                                      -0.0,
                                      0.25,
                                      -1.0,
                                      3.5,
                                      1e-300,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      1.0 + std::ldexp(1.0, -30)};
  const TSoundFormat Double{1, 8000, 64, TSampleType::Float};
  TBytes Stored(Values.size() * 8);
  EXPECT_EQ(FromFloating(Double, Values.data(), Values.size(), Stored.data()), 0u);
  // memcmp compares bits, so -0.0 and NaN are checked too, which == cannot do.
  EXPECT_EQ(std::memcmp(Stored.data(), Values.data(), Stored.size()), 0);
  std::vector<double> Back(Values.size());
  ToFloating(Double, Stored.data(), Values.size(), Back.data());
  EXPECT_EQ(std::memcmp(Back.data(), Values.data(), Stored.size()), 0);
  std::vector<float> Narrow(Values.size());
  ToFloating(Double, Stored.data(), Values.size(), Narrow.data());
  for (size_t i = 0; i < Values.size(); ++i) {
    // The expectation comes from the same conversion: 1e-300 becomes 0, and 1 + 2^-30 rounds to
    // 1.0f, being under half of float's step of 2^-23 there.
    const float Expected = static_cast<float>(Values[i]);
    // Bits again, since a NaN never equals itself.
    EXPECT_EQ(std::bit_cast<uint32_t>(Narrow[i]), std::bit_cast<uint32_t>(Expected)) << i;
  }

  const TSoundFormat Single{2, 8000, 32, TSampleType::Float};
  std::vector<float> Floats = {0.0f,
                               -0.0f,
                               0.75f,
                               -2.0f,
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::denorm_min(),
                               1e38f};
  TBytes FloatBytes(Floats.size() * 4);
  EXPECT_EQ(FromFloating(Single, Floats.data(), Floats.size(), FloatBytes.data()), 0u);
  EXPECT_EQ(std::memcmp(FloatBytes.data(), Floats.data(), FloatBytes.size()), 0);
  std::vector<double> Wide(Floats.size());
  ToFloating(Single, FloatBytes.data(), Floats.size(), Wide.data());
  for (size_t i = 0; i < Floats.size(); ++i) {
    // NaN can only be tested by kind; its value compares unequal to everything.
    if (std::isnan(Floats[i])) {
      EXPECT_TRUE(std::isnan(Wide[i]));
    } else {
      // Widening a float to a double is exact, so equality must hold. The sign is checked apart
      // because -0.0 == 0.0.
      EXPECT_EQ(Wide[i], double(Floats[i])) << i;
      EXPECT_EQ(std::signbit(Wide[i]), std::signbit(Floats[i])) << i;
    }
  }
}

}  // namespace
