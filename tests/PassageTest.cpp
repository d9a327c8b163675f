/*
 * Tests ParseTime, which reads text as a TTimePoint holding either nanoseconds or a frame number,
 * and Frame, which turns such a point into a frame at a given rate. Parsed wraps ParseTime so that
 * rejected text gives nullopt, after checking that the thrown error is TBadTime carrying that same
 * text.
 */
#include <gtest/gtest.h>

#include <optional>

#include "sound/Errors.h"
#include "sound/Passage.h"

namespace {

std::optional<TTimePoint> Parsed(const char* Text) {
  try {
    return ParseTime(Text);
  } catch (const ESonoflexError& e) {
    EXPECT_TRUE(std::holds_alternative<errors::TBadTime>(e.Error));
    EXPECT_EQ(std::get<errors::TBadTime>(e.Error).Text, Text);
    return std::nullopt;
  }
}

TEST(TimePoint, ParsesSecondsClockTimesAndFrames) {
  struct TCase {
    const char* Text;
    bool IsFrame;
    uint64_t Value;  // nanoseconds or the frame
  };
  // One second in nanoseconds, so "1:30.250" is 90 x S + S / 4.
  constexpr uint64_t S = 1'000'000'000;
  for (const TCase& c :
       {TCase{"1.5", false, S + S / 2}, TCase{"90", false, 90 * S}, TCase{"0", false, 0},
        TCase{"0.000000001", false, 1}, TCase{"1:30.250", false, 90 * S + S / 4},
        TCase{"0:05", false, 5 * S}, TCase{"90:00", false, 5400 * S},
        TCase{"1:02:03.5", false, 3723 * S + S / 2}, TCase{"44100f", true, 44100},
        TCase{"0f", true, 0}, TCase{"18446744073709551615f", true, UINT64_MAX}}) {
    // A rejected text gives nullopt, which differs from every expected point and so fails the
    // case.
    EXPECT_EQ(Parsed(c.Text), (TTimePoint{c.IsFrame, c.Value})) << c.Text;
  }
  // Rejected forms include signs, spaces, minutes or seconds of 60 or more, fractions finer than a
  // nanosecond, and values past UINT64_MAX.
  for (const char* Bad : {"",
                          "f",
                          "1.",
                          ".5",
                          "-1",
                          "+1",
                          " 1",
                          "1 ",
                          "1,5",
                          "1:60",
                          "1:75:00",
                          "1:2:3:4",
                          ":30",
                          "1::2",
                          "1.5f",
                          "1s",
                          "1e3",
                          "0.0000000001",
                          "18446744073709551616f",
                          "18446744073.709551616",
                          "abc"}) {
    EXPECT_EQ(Parsed(Bad), std::nullopt) << '"' << Bad << '"';
  }
}

TEST(TimePoint, ATimeIsTheNearestFrame) {
  // 1.5 s x 44100 Hz = 66150 frames exactly.
  EXPECT_EQ(ParseTime("1.5").Frame(44100), 66150u);
  EXPECT_EQ(ParseTime("44100f").Frame(8000), 44100u);  // a frame is a frame at any rate
  // Half a frame goes up, less goes down: 1/16000 s at 8000 Hz is half of frame 0 to 1.
  EXPECT_EQ(ParseTime("0.0000625").Frame(8000), 1u);
  // 0.0000624 x 8000 = 0.4992, under half a frame, so it rounds down to 0.
  EXPECT_EQ(ParseTime("0.0000624").Frame(8000), 0u);
  // A time past any sound is the furthest frame, not a wrapped one.
  EXPECT_EQ(ParseTime("18446744073.709551615").Frame(4294967295u), UINT64_MAX);
}

}  // namespace
