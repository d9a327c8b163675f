#include "sound/Passage.h"

#include <limits>
#include <optional>
#include <string>

#include "sound/Errors.h"

__extension__ typedef unsigned __int128 u128;  // GCC and Clang on every 64-bit target

namespace {

constexpr uint64_t Max = std::numeric_limits<uint64_t>::max();

// A run of decimal digits, nothing else, as a number that fits 64 bits.
std::optional<uint64_t> Digits(std::string_view Text) {
  if (Text.empty()) return std::nullopt;
  uint64_t Value = 0;
  for (const char c : Text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto Digit = static_cast<uint64_t>(c - '0');
    if (Value > (Max - Digit) / 10) return std::nullopt;
    Value = Value * 10 + Digit;
  }
  return Value;
}

// a x b + c, when it fits.
std::optional<uint64_t> MulAdd(uint64_t a, uint64_t b, uint64_t c) {
  if (b != 0 && a > (Max - c) / b) return std::nullopt;
  return a * b + c;
}

std::optional<TTimePoint> Parse(std::string_view Text) {
  if (Text.ends_with('f')) {
    const auto Frame = Digits(Text.substr(0, Text.size() - 1));
    if (!Frame) return std::nullopt;
    return TTimePoint{true, *Frame};
  }
  // The fraction of a second: 1 to 9 digits after the point, as nanoseconds.
  uint64_t Nanoseconds = 0;
  if (const auto Point = Text.find('.'); Point != std::string_view::npos) {
    const std::string_view Fraction = Text.substr(Point + 1);
    if (Fraction.empty() || Fraction.size() > 9) return std::nullopt;
    const auto Value = Digits(Fraction);
    if (!Value) return std::nullopt;
    Nanoseconds = *Value;
    for (size_t i = Fraction.size(); i < 9; ++i) Nanoseconds *= 10;
    Text = Text.substr(0, Point);
  }
  // Whole seconds, after up to two fields of 60 each.
  uint64_t Seconds = 0;
  int Fields = 0;
  for (;;) {
    const auto Colon = Text.find(':');
    const auto Value = Digits(Text.substr(0, Colon));
    if (!Value || ++Fields > 3) return std::nullopt;
    // Every field after the first is below 60.
    if (Fields > 1 && *Value >= 60) return std::nullopt;
    const auto Sum = MulAdd(Seconds, Fields > 1 ? 60 : 0, *Value);
    if (!Sum) return std::nullopt;
    Seconds = *Sum;
    if (Colon == std::string_view::npos) break;
    Text = Text.substr(Colon + 1);
  }
  const auto Total = MulAdd(Seconds, 1'000'000'000, Nanoseconds);
  if (!Total) return std::nullopt;
  return TTimePoint{false, *Total};
}

}  // namespace

uint64_t TTimePoint::Frame(uint32_t SampleRate) const {
  if (IsFrame) return Value;
  const u128 Frames = (static_cast<u128>(Value) * SampleRate + 500'000'000) / 1'000'000'000;
  // Past any sound there can be: the same as its end.
  return Frames > Max ? Max : static_cast<uint64_t>(Frames);
}

TTimePoint ParseTime(std::string_view Text) {
  const auto Point = Parse(Text);
  if (!Point) Raise(errors::TBadTime{std::string(Text)});
  return *Point;
}
