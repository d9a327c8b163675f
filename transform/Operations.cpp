/*
 * Holds the table of operation rows, along with the factor rule's parsing, checking and writing.
 * The reverse, speed-up and slow-down rows are defined here. Each wires its frame count, streaming
 * stage and whole-sound kernel to free functions. The speed, tempo and pitch rows come from their
 * own files. Callers reach rows through Operations(), through FindOperation() by command-line
 * word, and through Inverted(), which looks a row's Inverse word up in the same table. ResultBytes
 * checks a factor against its row's rule before the row's Frames sizes the result.
 */
#include "transform/Operations.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "transform/Transforms.h"

// Marks a text for Qt's translation tools, which read this file too; the window translates it
// when it shows it. The same definition as Qt's.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

// Only their addresses are taken, in Table, so no row's contents are read while this file
// initialises.
extern const TOperationInfo SpeedOperation, TempoOperation, PitchOperation;

namespace {

// The designed operations take whole factors only.
unsigned Whole(TFactor K) {
  // Truncates toward zero, so 3.7 gives 3; a negative value, or one past unsigned's range, gives
  // 0.
  return K.Value >= 0 && K.Value <= std::numeric_limits<unsigned>::max()
             ? static_cast<unsigned>(K.Value)
             : 0;
}

// Factor is all zero, so TakesFactor is false. RandomAccess because its stage reads its input from
// the last frame backwards.
const TOperationInfo Reverse = {
    .Word = "reverse",
    .Factor = {},
    .RandomAccess = true,
    .KeepsTail = true,
    .Mirrors = true,
    .Frames = [](uint64_t F, size_t Size, TFactor) { return ReversedFrames(F, Size, 1); },
    .Stage = [](std::unique_ptr<IFrameSource> Input, TFactor,
                size_t) { return Reversed(std::move(Input)); },
    .InPlace = [](TSoundData& Sound, TFactor,
                  IProgressSink& Progress) { ::Reverse(Sound, Progress); },
    .Undo = TUndoRule::SelfInverse,
    .Inverse = {},
    .Status = {QT_TRANSLATE_NOOP("TMain", "Обращение звучания"), nullptr,
               QT_TRANSLATE_NOOP("TMain", "Обращение звучания выполнено")},
    .Button = "InsideOutButton",
    .ButtonText = QT_TRANSLATE_NOOP("TMainForm", "Обратить звучание"),
    .EnglishLabel = "reverse",
    .RussianLabel = "обращение",
    .EnglishHelp = "play the sound backwards",
    .RussianHelp = "обратить звучание",
    .EnglishStep = "reverse",
    .RussianStep = "обращение"};

// F frames make F / K, so 7 frames at K = 3 give 2. The dropped frames and the tail are gone, so
// the step keeps its input.
const TOperationInfo SpeedUp = {
    .Word = "speed-up",
    .Factor = {2, 5},
    .Frames = [](uint64_t F, size_t Size, TFactor K) { return SpedUpFrames(F, Size, Whole(K)); },
    .Stage = [](std::unique_ptr<IFrameSource> Input, TFactor K,
                size_t Scratch) { return SpedUp(std::move(Input), Whole(K), Scratch); },
    .Build = [](const TSoundData& Sound, TFactor K, IProgressSink& Progress,
                uint64_t Room) { return ::SpeedUp(Sound, Whole(K), Progress, Room); },
    .Undo = TUndoRule::KeepsInput,
    .Inverse = {},
    .Status = {QT_TRANSLATE_NOOP("TMain", "Ускорение звучания. 1-й этап из 2-х."),
               QT_TRANSLATE_NOOP("TMain", "Ускорение звучания. 2-й этап из 2-х."),
               QT_TRANSLATE_NOOP("TMain", "Ускорение звучания выполнено")},
    .Button = "FastButton",
    .ButtonText = QT_TRANSLATE_NOOP("TMainForm", "Ускорить звучание в "),
    .FactorField = "FastSpinEdit",
    .EnglishLabel = "speed-up",
    .RussianLabel = "ускорение",
    .EnglishHelp = "K times faster and higher, keeping every K-th frame (K from 2 to 5)",
    .RussianHelp = "ускорить звучание в K раз (K от 2 до 5), оставляя каждый K-й кадр",
    .EnglishStep = "speed-up %1",
    .RussianStep = "ускорение в %1"};

// F frames make F x K, so 4 frames at K = 3 give 12. SlowedDownFrames raises TooManyFrames when
// their bytes would pass 64 bits.
const TOperationInfo SlowDown = {
    .Word = "slow-down",
    .Factor = {2, 5},
    .Frames = [](uint64_t F, size_t Size,
                 TFactor K) { return SlowedDownFrames(F, Size, Whole(K)); },
    .Stage = [](std::unique_ptr<IFrameSource> Input, TFactor K,
                size_t Scratch) { return SlowedDown(std::move(Input), Whole(K), Scratch); },
    // Nothing is ever appended to a slow-down's result: it leaves no room.
    .Build = [](const TSoundData& Sound, TFactor K, IProgressSink& Progress,
                uint64_t) { return ::SlowDown(Sound, Whole(K), Progress); },
    // Every K-th frame of a slow-down is a frame it was made from.
    .Undo = TUndoRule::ByInverse,
    .Inverse = "speed-up",
    .Status = {QT_TRANSLATE_NOOP("TMain", "Замедление звучания. 1-й этап из 2-х."),
               QT_TRANSLATE_NOOP("TMain", "Замедление звучания. 2-й этап из 2-х."),
               QT_TRANSLATE_NOOP("TMain", "Замедление звучания выполнено")},
    .Button = "SlowButton",
    .ButtonText = QT_TRANSLATE_NOOP("TMainForm", "Замедлить звучание в "),
    .FactorField = "SlowSpinEdit",
    .EnglishLabel = "slow-down",
    .RussianLabel = "замедление",
    .EnglishHelp = "K times slower and lower, interpolating between frames (K from 2 to 5)",
    .RussianHelp = "замедлить звучание в K раз (K от 2 до 5), интерполируя между кадрами",
    .EnglishStep = "slow-down %1",
    .RussianStep = "замедление в %1"};

// The order of the help and of the window's buttons.
const std::array<const TOperationInfo*, 6> Table = {
    &Reverse, &SpeedUp, &SlowDown, &SpeedOperation, &TempoOperation, &PitchOperation};

}  // namespace

// Whole factors take digits only: no sign, no leading zero, and at most nine digits, so Value
// stays below 10^9 and cannot overflow unsigned.
std::optional<TFactor> TFactorRule::Parse(std::string_view Text) const {
  if (Decimals == 0) {
    if (Text.empty() || Text.size() > 9 || Text[0] == '0') return std::nullopt;
    unsigned Value = 0;
    for (const char c : Text) {
      if (c < '0' || c > '9') return std::nullopt;
      Value = Value * 10 + static_cast<unsigned>(c - '0');
    }
    if (Value < Min || Value > Max) return std::nullopt;
    return TFactor(Value);
  }
  // Needs a number before the suffix, so "st" alone fails.
  const bool InSemitones = Semitones && Text.size() > 2 && Text.substr(Text.size() - 2) == "st";
  if (InSemitones) Text.remove_suffix(2);
  // A sign where the number may be negative: semitones, or a range below 0.
  bool Negative = false;
  // For speed, whose Min is 0.25, "+2" fails but "+2st" parses.
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+') && (InSemitones || Min < 0)) {
    Negative = Text[0] == '-';
    Text.remove_prefix(1);
  }
  const size_t Point = Text.find('.');
  const std::string_view Whole = Text.substr(0, Point);
  const std::string_view Fraction =
      Point == std::string_view::npos ? std::string_view() : Text.substr(Point + 1);
  const bool Digits = [](std::string_view Part) {
    return Part.find_first_not_of("0123456789") == std::string_view::npos;
  }(Whole) && Fraction.find_first_not_of("0123456789") == std::string_view::npos;
  // The whole part takes one to three digits without a leading zero, so "0.5" passes and "05"
  // fails. A point needs one to Decimals digits after it: with 2, "1." and "1.234" fail.
  if (!Digits || Whole.empty() || Whole.size() > 3 || (Whole.size() > 1 && Whole[0] == '0') ||
      (Point != std::string_view::npos && (Fraction.empty() || Fraction.size() > Decimals))) {
    return std::nullopt;
  }
  // The decimal's nearest double, whatever the process's locale.
  double Value = 0;
  // Text now holds only digits and at most one point, so from_chars reads all of it.
  std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Negative) Value = -Value;
  // For speed, "-24st" gives 2^-2 = 0.25 and passes; "-25st" falls below Min and fails.
  if (InSemitones) Value = std::exp2(Value / 12);
  if (!(Value >= Min && Value <= Max)) return std::nullopt;
  return TFactor(Value);
}

void TFactorRule::Check(TFactor K) const {
  // For a whole-factor rule, 2.5 fails as a fraction and is reported as its whole part, 2, without
  // the range. A decimal rule reports the value itself with Min and Max.
  const bool Fraction = Decimals == 0 && K.Value != static_cast<double>(Whole(K));
  if (!(K.Value >= Min && K.Value <= Max) || Fraction) {
    if (Decimals == 0) Raise(errors::TBadFactor{static_cast<double>(Whole(K))});
    Raise(errors::TBadFactor{K.Value, Min, Max});
  }
}

// Whole values print as integers. Others print with four fixed decimals, then lose trailing zeros
// and a bare point: 0.75 gives "0.7500" and then "0.75". -2 also takes this way, since Whole gives
// 0: "-2.0000" trims to "-2".
std::string TFactorRule::Text(TFactor K) {
  if (K.Value == static_cast<double>(Whole(K))) return std::to_string(Whole(K));
  char Buffer[64];
  const auto End =
      std::to_chars(Buffer, Buffer + sizeof Buffer, K.Value, std::chars_format::fixed, 4).ptr;
  std::string Written(Buffer, End);
  while (Written.back() == '0') Written.pop_back();
  if (Written.back() == '.') Written.pop_back();
  return Written;
}

// With KeepsTail, the bytes that make no whole frame are added back: 10 bytes of 4-byte frames
// give 2 x 4 + 2 = 10.
uint64_t TOperationInfo::ResultBytes(const TSoundData& Sound, TFactor K) const {
  const uint64_t F = FrameCount(Sound);  // a sound that was never loaded is refused first
  // Checked before Frames runs, so a designed row's Whole never meets a fraction here.
  if (TakesFactor()) Factor.Check(K);
  const uint64_t Size = FrameSize(Sound);
  return Frames(F, Size, K) * Size + (KeepsTail ? Sound.Data.size() - F * Size : 0);
}

const TOperationInfo& TOperationInfo::Inverted() const {
  const TOperationInfo* Row = FindOperation(Inverse);
  // A row's inverse is a row of the table; the tests walk every one.
  return Row ? *Row : *this;
}

// The rows have static storage, so the span stays valid for the whole program.
std::span<const TOperationInfo* const> Operations() {
  return Table;
}

// Exact match over the six rows; the first match wins.
const TOperationInfo* FindOperation(std::string_view Word) {
  for (const TOperationInfo* Row : Table) {
    if (Row->Word == Word) return Row;
  }
  return nullptr;
}
