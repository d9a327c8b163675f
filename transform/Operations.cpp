#include "transform/Operations.h"

#include <array>
#include <limits>

#include "transform/Transforms.h"

// Marks a text for Qt's translation tools, which read this file too; the window translates it
// when it shows it. The same definition as Qt's.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace {

// The designed operations take whole factors only.
unsigned Whole(TFactor K) {
  return K >= 0 && K <= std::numeric_limits<unsigned>::max() ? static_cast<unsigned>(K) : 0;
}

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
const std::array<const TOperationInfo*, 3> Table = {&Reverse, &SpeedUp, &SlowDown};

}  // namespace

std::optional<TFactor> TFactorRule::Parse(std::string_view Text) const {
  if (Text.empty() || Text.size() > 9 || Text[0] == '0') return std::nullopt;
  unsigned Value = 0;
  for (const char c : Text) {
    if (c < '0' || c > '9') return std::nullopt;
    Value = Value * 10 + static_cast<unsigned>(c - '0');
  }
  if (Value < Min || Value > Max) return std::nullopt;
  return Value;
}

void TFactorRule::Check(TFactor K) const {
  if (!(K >= Min && K <= Max) || K != static_cast<TFactor>(Whole(K)))
    Raise(errors::TBadFactor{Whole(K)});
}

std::string TFactorRule::Text(TFactor K) {
  return std::to_string(Whole(K));
}

uint64_t TOperationInfo::ResultBytes(const TSoundData& Sound, TFactor K) const {
  const uint64_t F = FrameCount(Sound);  // a sound that was never loaded is refused first
  if (TakesFactor()) Factor.Check(K);
  const uint64_t Size = FrameSize(Sound);
  return Frames(F, Size, K) * Size + (KeepsTail ? Sound.Data.size() - F * Size : 0);
}

const TOperationInfo& TOperationInfo::Inverted() const {
  const TOperationInfo* Row = FindOperation(Inverse);
  // A row's inverse is a row of the table; the tests walk every one.
  return Row ? *Row : *this;
}

std::span<const TOperationInfo* const> Operations() {
  return Table;
}

const TOperationInfo* FindOperation(std::string_view Word) {
  for (const TOperationInfo* Row : Table) {
    if (Row->Word == Word) return Row;
  }
  return nullptr;
}
