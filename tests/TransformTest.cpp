/*
 * Tests the whole-sound Reverse, SpeedUp and SlowDown transforms, and the integer interpolation
 * they use. Table cases build sounds from sample values through the sample codec and check the
 * result's format, bytes and the gauge percentages the sink records. Property tests on random
 * noise check round trips and compositions, and compare against per-sample references built with
 * GetSample, SetSample and ExtendedInterpolation. Floating-point sounds are held to a model
 * computed step by step in double, with special values included.
 */
#include "transform/Transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "sound/Errors.h"
#include "tests/ExtendedInterpolation.h"
#include "tests/RecordingSink.h"
#include "tests/WaveBuilder.h"
#include "transform/Interpolation.h"
#include "transform/Operations.h"

namespace {

using TFrames = std::vector<std::vector<int32_t>>;
using TBytes = std::vector<uint8_t>;

// Each sample goes through SetSample, so the expected bytes use the same codec as the sound. Tail
// is appended raw as a partial frame after the whole ones. The rate is always 8000, which
// ExpectResult checks.
TSoundData Make(uint16_t Channels, uint16_t Bits, const TFrames& Frames, const TBytes& Tail = {}) {
  TSoundData s{Channels, 8000, Bits, {}};
  s.Data.resize(Frames.size() * FrameSize(s));
  for (size_t f = 0; f < Frames.size(); ++f) {
    for (unsigned c = 0; c < Channels; ++c) SetSample(f, c, s, Frames[f][c]);
  }
  s.Data.insert(s.Data.end(), Tail.begin(), Tail.end());
  return s;
}

TFrames Mono(std::initializer_list<int32_t> Samples) {
  TFrames v;
  for (int32_t x : Samples) v.push_back({x});
  return v;
}

// Frames of Channels samples: channel c of frame f is Base[f] x (c odd ? -1 : 1) + c, so every
// channel differs and a mix-up of channels shows.
TFrames Spread(unsigned Channels, const std::vector<int32_t>& Base) {
  // For example, Spread(2, {5}) gives the single frame {5, -4}: channel 0 is 5 + 0 and channel 1
  // is -5 + 1.
  TFrames v;
  for (int32_t x : Base) {
    std::vector<int32_t> Frame;
    for (unsigned c = 0; c < Channels; ++c) {
      // Wrapping, as the codec keeps the low bytes anyway.
      const int64_t Value = (c % 2 ? -int64_t{x} : int64_t{x}) + c;
      // For example, x = INT32_MIN on channel 1 gives 2^31 + 1, which does not fit int32_t and
      // wraps to -2147483647.
      Frame.push_back(static_cast<int32_t>(static_cast<uint32_t>(Value)));
    }
    v.push_back(Frame);
  }
  return v;
}

// One table row: the input frames with a raw tail, the expected frames with a raw tail, and the
// gauge percentages expected in the order the sink records them.
struct TCase {
  const char* Name;
  uint16_t Channels, Bits;
  unsigned K;  // unused by reverse
  TFrames In;
  TBytes InTail;
  TFrames Out;
  TBytes OutTail;
  // Left empty where the transform is expected to show no percentage at all.
  std::vector<int> Gauge;
};

// Lets gtest print a failing case by its name rather than dumping its vectors.
void PrintTo(const TCase& c, std::ostream* os) {
  *os << c.Name;
}
// Test names come from Name, so names must be unique within a table.
std::string CaseName(const testing::TestParamInfo<TCase>& i) {
  return i.param.Name;
}

void ExpectResult(const TCase& c, const TSoundData& Result, const TRecordingSink& Gauge) {
  EXPECT_EQ(Result.Channels, c.Channels);
  EXPECT_EQ(Result.BitsPerSample, c.Bits);
  EXPECT_EQ(Result.SampleRate, 8000u);
  // The expected bytes are rebuilt with Make, so OutTail is compared as raw bytes after the
  // frames.
  EXPECT_EQ(Result.Data, Make(c.Channels, c.Bits, c.Out, c.OutTail).Data);
  EXPECT_EQ(Gauge.Shown, c.Gauge);
}

// ---- Reverse

class ReverseCase : public testing::TestWithParam<TCase> {};

// Reverse works in place. In six24_partial_frame_stays, the partial frame after the whole ones
// keeps its bytes and its place at the end.
TEST_P(ReverseCase, MirrorsTheFrames) {
  const TCase& c = GetParam();
  TSoundData s = Make(c.Channels, c.Bits, c.In, c.InTail);
  TRecordingSink Gauge;
  Reverse(s, Gauge);
  ExpectResult(c, s, Gauge);
}

// With one frame or none there is nothing to reverse, and those rows expect no gauge.
INSTANTIATE_TEST_SUITE_P(
    Table, ReverseCase,
    testing::Values(
        TCase{
            "mono16_odd", 1, 16, 0, Mono({1, 2, 3, 4, 5}), {}, Mono({5, 4, 3, 2, 1}), {}, {0, 100}},
        TCase{"stereo16",
              2,
              16,
              0,
              {{1, -1}, {2, -2}, {3, -3}, {4, -4}},
              {},
              {{4, -4}, {3, -3}, {2, -2}, {1, -1}},
              {},
              {0, 50, 100}},
        TCase{"mono8_three_frames",
              1,
              8,
              0,
              Mono({-128, 0, 127}),
              {},
              Mono({127, 0, -128}),
              {},
              {100}},
        TCase{"six24_partial_frame_stays",
              6,
              24,
              0,
              Spread(6, {-8388608, 5, 8388607}),
              {0xAB, 0xCD},
              Spread(6, {8388607, 5, -8388608}),
              {0xAB, 0xCD},
              {100}},
        TCase{"stereo32_extremes",
              2,
              32,
              0,
              {{INT32_MIN, -1}, {INT32_MAX, 1}},
              {},
              {{INT32_MAX, 1}, {INT32_MIN, -1}},
              {},
              {100}},
        TCase{"six16_eight_frames",
              6,
              16,
              0,
              Spread(6, {1, 2, 3, 4, 5, 6, 7, 8}),
              {},
              Spread(6, {8, 7, 6, 5, 4, 3, 2, 1}),
              {},
              {0, 6, 11, 17, 22, 28, 33, 39, 44, 50, 56, 61, 67, 72, 78, 83, 89, 94, 100}},
        TCase{"empty", 2, 16, 0, {}, {}, {}, {}, {}},
        TCase{"one_frame_and_a_partial_one",
              6,
              16,
              0,
              Spread(6, {9}),
              {1, 2, 3, 4, 5},
              Spread(6, {9}),
              {1, 2, 3, 4, 5},
              {}}),
    CaseName);

// ---- Speed up

class SpeedUpCase : public testing::TestWithParam<TCase> {};

TEST_P(SpeedUpCase, KeepsEveryKthFrame) {
  const TCase& c = GetParam();
  const TSoundData s = Make(c.Channels, c.Bits, c.In, c.InTail);
  TRecordingSink Gauge;
  // The registry's size for speed-up must equal floor(F / K) whole frames, so a partial frame is
  // never counted.
  EXPECT_EQ(FindOperation("speed-up")->ResultBytes(s, c.K), c.Out.size() * FrameSize(s));
  ExpectResult(c, SpeedUp(s, c.K, Gauge), Gauge);
}

// The result keeps frames 0, K, 2K and so on, floor(F / K) of them. For example, stereo32_k5 has
// 10 frames and keeps frames 0 and 5, while its 3-byte tail is dropped. fewer_frames_than_k, with
// 3 frames and K = 4, gives an empty sound and no gauge.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeedUpCase,
    testing::Values(
        TCase{"mono16_seven_samples",
              1,
              16,
              2,
              Mono({1, 2, 3, 4, 5, 6, 7}),
              {},
              Mono({1, 3, 5}),
              {},
              {0, 50, 100}},
        TCase{"stereo16_five_frames",
              2,
              16,
              2,
              Spread(2, {1, 2, 3, 4, 5}),
              {},
              Spread(2, {1, 3}),
              {},
              {0, 50, 100}},
        TCase{
            "mono8_k3", 1, 8, 3, Mono({10, 20, 30, 40, 50, 60}), {}, Mono({10, 40}), {}, {0, 100}},
        TCase{"six24_k3",
              6,
              24,
              3,
              Spread(6, {-8388608, 1, 2, 3, 4, 5, 8388607}),
              {},
              Spread(6, {-8388608, 3}),
              {},
              {0, 17, 33, 50, 67, 83, 100}},
        TCase{"stereo32_k5_partial_frame_dropped",
              2,
              32,
              5,
              Spread(2, {INT32_MAX, 1, 2, 3, 4, INT32_MIN + 1, 6, 7, 8, 9}),
              {1, 2, 3},
              Spread(2, {INT32_MAX, INT32_MIN + 1}),
              {},
              {0, 50, 100}},
        TCase{"fewer_frames_than_k", 1, 32, 4, Mono({1, 2, 3}), {7}, {}, {}, {}},
        TCase{
            "one_frame_kept", 2, 16, 4, Spread(2, {1, 2, 3, 4, 5}), {}, Spread(2, {1}), {}, {100}},
        TCase{"empty", 6, 8, 2, {}, {}, {}, {}, {}}),
    CaseName);

// ---- Slow down

class SlowDownCase : public testing::TestWithParam<TCase> {};

// Each input frame becomes K output frames, so the result is F x K frames. The last frame is
// repeated because there is nothing after it.
TEST_P(SlowDownCase, InterpolatesAndHoldsTheLastFrame) {
  const TCase& c = GetParam();
  const TSoundData s = Make(c.Channels, c.Bits, c.In, c.InTail);
  TRecordingSink Gauge;
  EXPECT_EQ(FindOperation("slow-down")->ResultBytes(s, c.K), c.Out.size() * FrameSize(s));
  ExpectResult(c, SlowDown(s, c.K, Gauge), Gauge);
}

// For mono16_k2, the input {0, 100, 50} gives 0, 50 towards 100, then 100, 75 towards 50, and
// finally 50 held twice. Ties round to even: 0.5 goes to 0, 1.5 to 2 and -0.5 to 0. In fifths_k5,
// 10 towards 7 gives 9.4, 8.8, 8.2 and 7.6, which round to 9, 9, 8 and 8. stereo32_full_swing
// shows that the midpoint of INT32_MIN and INT32_MAX, -0.5, comes out as 0 without overflow.
INSTANTIATE_TEST_SUITE_P(
    Table, SlowDownCase,
    testing::Values(
        TCase{"mono16_k2",
              1,
              16,
              2,
              Mono({0, 100, 50}),
              {},
              Mono({0, 50, 100, 75, 50, 50}),
              {},
              {50, 100}},
        TCase{"mono16_k3", 1, 16, 3, Mono({0, 10}), {}, Mono({0, 3, 7, 10, 10, 10}), {}, {100}},
        TCase{
            "half_rounds_to_even_down", 1, 16, 2, Mono({0, 1}), {}, Mono({0, 0, 1, 1}), {}, {100}},
        TCase{"half_rounds_to_even_up", 1, 16, 2, Mono({1, 2}), {}, Mono({1, 2, 2, 2}), {}, {100}},
        TCase{"minus_half_rounds_to_zero",
              1,
              16,
              2,
              Mono({-1, 0}),
              {},
              Mono({-1, 0, 0, 0}),
              {},
              {100}},
        TCase{"quarters_k4", 1, 24, 4, Mono({0, 2}), {}, Mono({0, 0, 1, 2, 2, 2, 2, 2}), {}, {100}},
        TCase{"fifths_k5",
              1,
              24,
              5,
              Mono({0, 10, 7}),
              {},
              Mono({0, 2, 4, 6, 8, 10, 9, 9, 8, 8, 7, 7, 7, 7, 7}),
              {},
              {50, 100}},
        TCase{"stereo_per_channel",
              2,
              16,
              2,
              {{0, 100}, {100, 0}},
              {},
              {{0, 100}, {50, 50}, {100, 0}, {100, 0}},
              {},
              {50, 100}},
        TCase{
            "mono8_around_the_centre", 1, 8, 2, Mono({-1, 1}), {}, Mono({-1, 0, 1, 1}), {}, {100}},
        TCase{"stereo32_full_swing",
              2,
              32,
              2,
              {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}},
              {},
              {{INT32_MIN, INT32_MAX}, {0, 0}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}},
              {},
              {50, 100}},
        TCase{"six8_k3",
              6,
              8,
              3,
              Spread(6, {0, 30}),
              {},
              Spread(6, {0, 10, 20, 30, 30, 30}),
              {},
              {17, 33, 50, 67, 83, 100}},
        TCase{"one_frame_becomes_k",
              6,
              24,
              4,
              Spread(6, {-5}),
              {},
              Spread(6, {-5, -5, -5, -5}),
              {},
              {}},
        TCase{"partial_frame_not_carried",
              1,
              16,
              2,
              Mono({0, 10}),
              {0xEE},
              Mono({0, 5, 10, 10}),
              {},
              {100}},
        TCase{"empty", 2, 16, 3, {}, {}, {}, {}, {}}),
    CaseName);

// 8-bit samples are stored unsigned around 0x80. Here 0x7F is -1 and 0x81 is +1, so their midpoint
// 0 is stored as 0x80.
TEST(SlowDown, EightBitSamplesInterpolateAroundTheUnsignedCentre) {
  TRecordingSink Gauge;
  const TSoundData s{1, 8000, 8, {0x7F, 0x81}};
  EXPECT_EQ(SlowDown(s, 2, Gauge).Data, (TBytes{0x7F, 0x80, 0x81, 0x81}));
}

// ---- What all three share

TEST(Transforms, AnUnloadedFormatAndABadFactorAreRefused) {
  TRecordingSink Gauge;
  // A default-constructed sound has no format loaded, and all three transforms refuse it.
  TSoundData Never;
  EXPECT_THROW(Reverse(Never, Gauge), std::runtime_error);
  EXPECT_THROW(SpeedUp(Never, 2, Gauge), std::runtime_error);
  EXPECT_THROW(SlowDown(Never, 2, Gauge), std::runtime_error);
  const TSoundData s = Make(1, 16, Mono({1, 2}));
  // Factors 0, 1, 6 and 255 are refused. Every other test in this file uses only factors 2 to 5.
  for (unsigned K : {0u, 1u, 6u, 255u}) {
    EXPECT_THROW(SpeedUp(s, K, Gauge), ESonoflexError);
    EXPECT_THROW(SlowDown(s, K, Gauge), ESonoflexError);
  }
}

struct TShape {
  uint16_t Channels, Bits;
  TSampleType Type = TSampleType::Integer;
};

// There are 21 shapes: 8, 12, 16, 24 and 32-bit integers and 32 and 64-bit floats, each in 1, 2
// and 6 channels.
std::vector<TShape> EveryShape() {
  std::vector<TShape> v;
  for (uint16_t Bits : {8, 12, 16, 24, 32}) {
    for (uint16_t Channels : {1, 2, 6}) v.push_back({Channels, Bits});
  }
  for (uint16_t Bits : {32, 64}) {
    for (uint16_t Channels : {1, 2, 6}) v.push_back({Channels, Bits, TSampleType::Float});
  }
  return v;
}

// Frames too wide for the fixed-size moves, with pieces of every size left over, and many
// channels.
std::vector<TShape> WideShapes() {
  // These give frames of 45, 44, 128 and 9 bytes.
  return {{15, 24}, {11, 32}, {64, 16}, {9, 8}};
}

// Every byte is random, so float shapes can hold any bit pattern, NaNs included.
TSoundData Noise(TShape Shape, size_t Frames, size_t Tail, std::mt19937& Random) {
  TSoundData s{Shape.Channels, 44100, Shape.Bits, Shape.Type, {}};
  s.Data.resize(Frames * FrameSize(s) + Tail);
  for (auto& b : s.Data) b = static_cast<uint8_t>(Random());
  return s;
}

TEST(Transforms, ReversingTwiceGivesBackEveryByte) {
  std::mt19937 Random(1);
  TRecordingSink Gauge;
  for (TShape Shape : EveryShape()) {
    for (size_t Frames : {0, 1, 2, 3, 1000, 40001}) {
      // Multichannel sounds carry one stray byte, so both reversals must leave a partial frame
      // untouched.
      const TSoundData s = Noise(Shape, Frames, Shape.Channels > 1 ? 1 : 0, Random);
      TSoundData t = s;
      Reverse(t, Gauge);
      if (Frames > 1) {
        EXPECT_NE(t.Data, s.Data);
      }
      Reverse(t, Gauge);
      EXPECT_EQ(t.Data, s.Data) << Shape.Channels << "x" << Shape.Bits << " " << Frames;
    }
  }
}

// Slow-down's segment for frame f starts with f unchanged at output frame f x K. Keeping every
// K-th frame therefore picks out exactly the input.
TEST(Transforms, SlowingDownThenSpeedingUpGivesBackTheFrames) {
  std::mt19937 Random(2);
  TRecordingSink Gauge;
  for (TShape Shape : EveryShape()) {
    for (unsigned K = 2; K <= 5; ++K) {
      const TSoundData s = Noise(Shape, 3001, 0, Random);
      EXPECT_EQ(SpeedUp(SlowDown(s, K, Gauge), K, Gauge).Data, s.Data)
          << Shape.Channels << "x" << Shape.Bits << " k=" << K;
    }
  }
}

// Two halvings keep frames 0, 4, 8 and so on, and the lengths agree: 4000 becomes 2000, then 1000,
// which is 4000 / 4.
TEST(Transforms, SpeedingUpTwiceByTwoIsSpeedingUpByFour) {
  std::mt19937 Random(3);
  TRecordingSink Gauge;
  for (TShape Shape : EveryShape()) {
    const TSoundData s = Noise(Shape, 4000, 0, Random);
    EXPECT_EQ(SpeedUp(SpeedUp(s, 2, Gauge), 2, Gauge).Data, SpeedUp(s, 4, Gauge).Data);
  }
}

template <int K>
void ExpectIntegerFormMatches(int64_t g, int64_t h) {
  for (int L = 0; L < K; ++L) {
    // The integer form takes the difference h - g rather than h itself, and must agree with the
    // wide formula at every step L of 0 to K - 1.
    ASSERT_EQ(Interpolate<K>(g, h - g, L), ExtendedInterpolation(g, h, K, L))
        << "g=" << g << " h=" << h << " k=" << K << " l=" << L;
  }
}

// Samples are drawn across each width's full signed range. Odd iterations pair two random values.
// Even ones pair g with g - 5 to g + 5, clamped, where ties are common. The corner pairs below
// cover the widest differences, up to 2^Bits - 1.
TEST(Interpolation, IntegerFormEqualsTheExtendedPrecisionFormula) {
  std::mt19937_64 Random(4);
  for (int Bits : {8, 16, 24, 32}) {
    const int64_t Min = -(int64_t{1} << (Bits - 1)), Max = (int64_t{1} << (Bits - 1)) - 1;
    std::uniform_int_distribution<int64_t> Sample(Min, Max);
    for (int i = 0; i < 200000; ++i) {
      // Random pairs, and pairs near each other where ties are common.
      const int64_t g = Sample(Random);
      const int64_t h = i % 2 ? Sample(Random) : std::clamp<int64_t>(g + i % 11 - 5, Min, Max);
      ExpectIntegerFormMatches<2>(g, h);
      ExpectIntegerFormMatches<3>(g, h);
      ExpectIntegerFormMatches<4>(g, h);
      ExpectIntegerFormMatches<5>(g, h);
    }
    for (int64_t g : {Min, Max, int64_t{0}}) {
      for (int64_t h : {Min, Max, int64_t{0}, int64_t{-1}, int64_t{1}}) {
        ExpectIntegerFormMatches<2>(g, h);
        ExpectIntegerFormMatches<3>(g, h);
        ExpectIntegerFormMatches<4>(g, h);
        ExpectIntegerFormMatches<5>(g, h);
      }
    }
  }
}

// The frame loops against the sample codec, on noise.
TEST(Transforms, ReverseAndSpeedUpMatchTheCodecOnNoise) {
  std::mt19937 Random(6);
  TRecordingSink Gauge;
  std::vector<TShape> Shapes = EveryShape();
  for (TShape Shape : WideShapes()) Shapes.push_back(Shape);
  for (TShape Shape : Shapes) {
    // Float shapes are left to the FloatSounds tests, where NaN payloads need a looser comparison.
    if (Shape.Type == TSampleType::Float) continue;  // FloatSounds below
    const TSoundData s = Noise(Shape, 103, 1, Random);
    const uint64_t F = FrameCount(s);
    // Ref starts as a copy of s, so its partial-frame byte stays at the end, as Reverse must leave
    // it.
    TSoundData Backwards = s, Ref = s;
    Reverse(Backwards, Gauge);
    for (uint64_t f = 0; f < F; ++f) {
      for (unsigned c = 0; c < s.Channels; ++c) SetSample(f, c, Ref, GetSample(F - 1 - f, c, s));
    }
    EXPECT_EQ(Backwards.Data, Ref.Data) << Shape.Channels << "x" << Shape.Bits;
    for (unsigned K = 2; K <= 5; ++K) {
      // The reference speed-up holds only floor(F / K) whole frames, so the input's stray byte is
      // not carried over.
      TSoundData Fast{s.Channels, s.SampleRate, s.BitsPerSample, TBytes(F / K * FrameSize(s))};
      for (uint64_t f = 0; f < F / K; ++f) {
        for (unsigned c = 0; c < s.Channels; ++c) SetSample(f, c, Fast, GetSample(f * K, c, s));
      }
      EXPECT_EQ(SpeedUp(s, K, Gauge).Data, Fast.Data)
          << Shape.Channels << "x" << Shape.Bits << " k=" << K;
    }
  }
}

// The typed loops against the sample codec and the extended-precision formula, on noise.
TEST(SlowDown, MatchesTheReferenceOnNoise) {
  std::mt19937 Random(5);
  TRecordingSink Gauge;
  std::vector<TShape> Shapes = EveryShape();
  for (TShape Shape : WideShapes()) Shapes.push_back(Shape);
  for (TShape Shape : Shapes) {
    if (Shape.Type == TSampleType::Float) continue;  // FloatSounds below
    for (unsigned K = 2; K <= 5; ++K) {
      const TSoundData s = Noise(Shape, 257, 0, Random);
      const TSoundData Fast = SlowDown(s, K, Gauge);
      // The reference has F x K frames and no tail. The noise here has no partial frame.
      TSoundData Ref{s.Channels, s.SampleRate, s.BitsPerSample,
                     TBytes(FrameCount(s) * K * FrameSize(s))};
      const uint64_t F = FrameCount(s);
      for (unsigned c = 0; c < s.Channels; ++c) {
        for (uint64_t f = 1; f < F; ++f) {
          const int64_t g = GetSample(f - 1, c, s), h = GetSample(f, c, s);
          for (unsigned l = 0; l < K; ++l) {
            SetSample((f - 1) * K + l, c, Ref,
                      static_cast<int32_t>(ExtendedInterpolation(g, h, int(K), int(l))));
          }
        }
        // The last frame is written K times as it is, with no interpolation.
        for (unsigned l = 0; l < K; ++l) SetSample((F - 1) * K + l, c, Ref, GetSample(F - 1, c, s));
      }
      EXPECT_EQ(Fast.Data, Ref.Data) << Shape.Channels << "x" << Shape.Bits << " k=" << K;
    }
  }
}

// ---- Floating-point samples

// Values a float sound may hold: ordinary ones of every size, and the special ones, which move
// through every transform without a fault.
template <class T>
std::vector<T> FloatValues(size_t Count, std::mt19937& Random) {
  using TLimits = std::numeric_limits<T>;
  const T Special[] = {T(0),
                       -T(0),
                       T(1),
                       T(-1),
                       TLimits::infinity(),
                       -TLimits::infinity(),
                       TLimits::quiet_NaN(),
                       -TLimits::quiet_NaN(),
                       TLimits::signaling_NaN(),
                       TLimits::max(),
                       -TLimits::max(),
                       TLimits::denorm_min(),
                       TLimits::min(),
                       T(1) + TLimits::epsilon()};
  std::uniform_real_distribution<double> Unit(-1.0, 1.0);
  std::vector<T> v(Count);
  for (auto& x : v) {
    // About 3 in 16 values are special ones, 2 in 16 are scaled by 2^-100 to 2^99, and the rest
    // are uniform in (-1, 1).
    const unsigned r = Random() % 16;
    if (r < 3) {
      x = Special[Random() % std::size(Special)];
    } else if (r < 5) {
      x = static_cast<T>(std::ldexp(Unit(Random), int(Random() % 200) - 100));
    } else {
      x = static_cast<T>(Unit(Random));
    }
  }
  return v;
}

template <class T>
TSoundData FloatSound(uint16_t Channels, const std::vector<T>& Samples) {
  TSoundData s{Channels, 48000, uint16_t(8 * sizeof(T)), TSampleType::Float, {}};
  s.Data.resize(Samples.size() * sizeof(T));
  // The samples are copied as raw bytes. The copy is skipped when empty, so no null pointer
  // reaches memcpy.
  if (!Samples.empty()) std::memcpy(s.Data.data(), Samples.data(), s.Data.size());
  return s;
}

template <class T>
std::vector<T> SamplesOf(const TSoundData& s) {
  // Whole samples only: trailing bytes that do not fill a T are ignored.
  std::vector<T> v(s.Data.size() / sizeof(T));
  if (!v.empty()) std::memcpy(v.data(), s.Data.data(), v.size() * sizeof(T));
  return v;
}

// Equal as stored, or both NaN: which NaN an operation on two of them gives is the processor's
// choice, and no sound depends on it.
template <class T>
void ExpectSameSamples(const std::vector<T>& Got, const std::vector<T>& Expected,
                       const std::string& What) {
  ASSERT_EQ(Got.size(), Expected.size()) << What;
  for (size_t i = 0; i < Got.size(); ++i) {
    const bool BothNan = std::isnan(Got[i]) && std::isnan(Expected[i]);
    // memcmp tells -0 from +0 and requires the exact bits of everything that is not a NaN on both
    // sides.
    ASSERT_TRUE(BothNan || std::memcmp(&Got[i], &Expected[i], sizeof(T)) == 0)
        << What << ": sample " << i << " is " << Got[i] << ", expected " << Expected[i];
  }
}

// The model: reverse and speed-up move frames as they are; slow-down's segment begins with its
// frame as it is and goes on to (h - g) / K x l + g, each step in double, rounded to T.
template <class T>
void ExpectFloatTransformsMatchTheModel() {
  // The seed is the sample size, so float and double get different value streams.
  std::mt19937 Random(sizeof(T));
  TRecordingSink Gauge;
  for (uint16_t C : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}) {
    for (uint64_t F : {0, 1, 2, 5, 257, 3001}) {
      const std::vector<T> In = FloatValues<T>(F * C, Random);
      const TSoundData s = FloatSound(C, In);
      const std::string Shape = std::to_string(C) + "x" + std::to_string(8 * sizeof(T)) +
                                "-bit float, " + std::to_string(F) + " frames";
      std::vector<T> Back(In.size());
      for (uint64_t f = 0; f < F; ++f) {
        std::copy_n(In.begin() + (F - 1 - f) * C, C, Back.begin() + f * C);
      }
      TSoundData Reversed = s;
      Reverse(Reversed, Gauge);
      EXPECT_EQ(Reversed.Format(), s.Format());
      ExpectSameSamples(SamplesOf<T>(Reversed), Back, "reverse " + Shape);
      for (unsigned K = 2; K <= 5; ++K) {
        const std::string What = Shape + ", k=" + std::to_string(K);
        std::vector<T> Fast;
        // This keeps the first frame of each group of K: floor(F / K) frames, as for integers.
        for (uint64_t f = 0; f < F / K; ++f) {
          Fast.insert(Fast.end(), In.begin() + f * K * C, In.begin() + (f * K + 1) * C);
        }
        const TSoundData SpedUp = SpeedUp(s, K, Gauge);
        EXPECT_EQ(SpedUp.Format(), s.Format());
        ExpectSameSamples(SamplesOf<T>(SpedUp), Fast, "speed-up " + What);

        std::vector<T> Slow(F * K * C);
        for (uint64_t f = 0; f < F; ++f) {
          for (unsigned c = 0; c < C; ++c) {
            // For the last frame h falls back to g, though its interpolated samples are set to g
            // below anyway.
            const T g = In[f * C + c], h = f + 1 < F ? In[(f + 1) * C + c] : g;
            Slow[f * K * C + c] = g;
            for (unsigned l = 1; l < K; ++l) {
              // Each line rounds to double, so the model keeps this order of difference, division,
              // multiplication and addition. A different order can differ in the last bits.
              double v = double(h) - double(g);
              v = v / K;
              v = v * l;
              v = v + double(g);
              // The last frame holds, as it does for integers.
              Slow[(f * K + l) * C + c] = f + 1 < F ? static_cast<T>(v) : g;
            }
          }
        }
        const TSoundData Slowed = SlowDown(s, K, Gauge);
        EXPECT_EQ(Slowed.Format(), s.Format());
        ExpectSameSamples(SamplesOf<T>(Slowed), Slow, "slow-down " + What);
        // The speed-up of the same factor undoes it, byte for byte.
        EXPECT_EQ(SpeedUp(Slowed, K, Gauge).Data, s.Data) << What;
        // Stops at the first failure, so one fault does not repeat across every shape and factor.
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(FloatSounds, EveryTransformMatchesTheModel) {
  ExpectFloatTransformsMatchTheModel<float>();
  ExpectFloatTransformsMatchTheModel<double>();
}

// What the steps in double give, where single precision would give another float, and what
// IEEE arithmetic makes of the non-finite values.
TEST(FloatSounds, SlowDownComputesInDoubleAndLetsNonFiniteValuesThrough) {
  const float Inf = std::numeric_limits<float>::infinity();
  struct TCase {
    float g, h;
    unsigned K;
    std::vector<float> Out;  // segment of g
  };
  // The thirds are computed in double and only then rounded to float, as the transform does.
  const float Third = static_cast<float>(1.0 / 3.0);
  // In the -0 case, -0 - -0 is +0, and +0 + -0 is +0, so the second sample is stored as +0, which
  // memcmp distinguishes from -0.
  for (const TCase& c : {
           TCase{0.0f, 1.0f, 2, {0.0f, 0.5f}},
           TCase{0.0f, 1.0f, 3, {0.0f, Third, static_cast<float>(1.0 / 3.0 * 2.0)}},
           TCase{0.0f, 1.0f, 5, {0.0f, 0.2f, 0.4f, static_cast<float>(0.2 * 3.0), 0.8f}},
           // In single precision (h - g) overflows to infinity; in double it does not.
           TCase{-3e38f, 3e38f, 2, {-3e38f, 0.0f}},
           TCase{0.0f, Inf, 2, {0.0f, Inf}},
           // inf / 4 x l + -inf: NaN after the first frame.
           TCase{-Inf, 0.0f, 4, {-Inf, NAN, NAN, NAN}},
           TCase{-0.0f, -0.0f, 2, {-0.0f, 0.0f}},
       }) {
    TRecordingSink Gauge;
    const TSoundData Slowed = SlowDown(FloatSound<float>(1, {c.g, c.h}), c.K, Gauge);
    std::vector<float> Expected = c.Out;
    // After its segment each case has one more frame, h, which is held K times.
    Expected.insert(Expected.end(), c.K, c.h);
    ExpectSameSamples(
        SamplesOf<float>(Slowed), Expected,
        std::to_string(c.g) + " to " + std::to_string(c.h) + ", k=" + std::to_string(c.K));
  }
  // Infinities of both signs, or a NaN, make NaN; the segment's first frame stays as it was.
  TRecordingSink Gauge;
  // These are two stereo frames, (-inf, NaN) and (inf, 1), with K = 3, giving 12 samples. Channel
  // 0 goes from -inf towards inf, and channel 1 starts at NaN.
  const std::vector<double> Out =
      SamplesOf<double>(SlowDown(FloatSound<double>(2, {-INFINITY, NAN, INFINITY, 1.0}), 3, Gauge));
  ASSERT_EQ(Out.size(), 12u);
  EXPECT_EQ(Out[0], -INFINITY);
  EXPECT_TRUE(std::isnan(Out[1]));
  // Samples 2 to 5 are both channels of the segment's second and third frames. There, inf / 3 x l
  // + -inf and anything computed from NaN are NaN.
  for (size_t i = 2; i < 6; ++i) EXPECT_TRUE(std::isnan(Out[i])) << i;
}

}  // namespace
