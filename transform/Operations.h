// The operations, a row each: everything any part of the program needs to know of one. The
// window's commands, their undo and redo, the batch program's command line, help and chain, and
// the tests' lists of operations all read these rows; nothing else lists the operations.
//
// Adding one: its kernel, stage and whole-sound form in a file of its own under transform/ that
// defines its row, one line in the table of Operations.cpp, the file in transform/CMakeLists.txt,
// its paragraph in the batch program's manual page, the README, and its model in
// tests/OperationsTest.cpp. The window gives it a button, the history its undo, and the batch
// program its word from the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sound/AudioFormat.h"
#include "sound/Errors.h"
#include "sound/Progress.h"
#include "transform/Stream.h"

// A factor as the user gives it, with the options given beside it (bit i: the row's option i),
// which the history keeps with the step. Whole numbers for the designed operations.
struct TFactor {
  constexpr TFactor(double Value = 0, unsigned Options = 0) : Value(Value), Options(Options) {}
  double Value;
  unsigned Options;

  constexpr bool Has(unsigned Option) const { return (Options >> Option & 1u) != 0; }
  friend constexpr bool operator==(const TFactor&, const TFactor&) = default;
};

// The factor an operation takes: its range and how it is written.
struct TFactorRule {
  double Min = 0, Max = 0;  // both 0: it takes none
  // Digits after the point it may have: 0 for the designed operations' whole factors.
  unsigned Decimals = 0;
  // It may be given in semitones as well ("-3st"), each a factor of 2^(1/12).
  bool Semitones = false;

  bool Taken() const { return Max != 0; }
  // Text as a factor within the range, written as a person writes a number in the C locale
  // (a point, no leading zero, a sign only where the range has negative numbers); nothing for
  // any other text.
  std::optional<TFactor> Parse(std::string_view Text) const;
  // Raises BadFactor for a factor outside the range, or a fraction where it takes whole numbers.
  void Check(TFactor K) const;
  // K as it is written: "3", "0.75", "-2".
  static std::string Text(TFactor K);
};

// An option of an operation, on the command line ("--formants" after its factor) and as a check
// box beside its field in the window.
struct TOperationOption {
  std::string_view Name;           // the command line's word, without "--"
  const char* CheckBox = nullptr;  // the window's check box: its object name and text
  const char* CheckBoxText = nullptr;
  std::string_view EnglishHelp, RussianHelp;
};

// How a step of the operation is taken back, and so what the history keeps of it.
enum class TUndoRule {
  // The operation takes itself back: nothing is kept.
  SelfInverse,
  // The row named Inverse takes it back with the same factor, all but the bytes of a trailing
  // partial frame, which the step keeps.
  ByInverse,
  // Nothing gives its input back: the step keeps it.
  KeepsInput,
};

// The status line's texts of the operation's command in the window, in the designed language
// (marked for the translation tools in the window's context).
struct TOperationTexts {
  const char* Working = nullptr;
  // The second stage, where the built sound takes the held one's place; none for an operation
  // done in place.
  const char* Placing = nullptr;
  const char* Done = nullptr;
};

struct TOperationInfo {
  std::string_view Word;  // on the command line
  TFactorRule Factor;
  // Reads its input out of order (so a pipe must be spooled first).
  bool RandomAccess = false;
  // A trailing partial frame of its input survives it.
  bool KeepsTail = false;
  // Its result looks like its input mirrored, so its picture is the old one's.
  bool Mirrors = false;
  // The frames it makes of F frames of FrameSize bytes with factor K; raises TooManyFrames when
  // their bytes would not fit 64 bits.
  uint64_t (*Frames)(uint64_t F, size_t FrameSize, TFactor K) = nullptr;
  // Its stage over Input, with at most Scratch bytes of working memory.
  std::unique_ptr<IFrameSource> (*Stage)(std::unique_ptr<IFrameSource> Input, TFactor K,
                                         size_t Scratch) = nullptr;
  // The whole held sound, with the gauge and pump of Progress: either changed in place, or
  // built anew into a sound of the same format, where Room bytes more can be appended without
  // a copy (where the row can leave room). Exactly one of the two.
  void (*InPlace)(TSoundData& Sound, TFactor K, IProgressSink& Progress) = nullptr;
  TSoundData (*Build)(const TSoundData& Sound, TFactor K, IProgressSink& Progress,
                      uint64_t Room) = nullptr;
  TUndoRule Undo = TUndoRule::KeepsInput;
  std::string_view Inverse;  // ByInverse: the word of the row that takes it back
  TOperationTexts Status;
  // The window's button: its object name and text (in the window's context), and the object
  // name of the field its factor is read from, if any.
  const char* Button = nullptr;
  const char* ButtonText = nullptr;
  const char* FactorField = nullptr;
  // Its options, each a bit of the factor's Options in this order.
  std::span<const TOperationOption> Options = {};
  // What the batch program's progress shows while it runs, and its line in the help, in each
  // language.
  std::string_view EnglishLabel, RussianLabel, EnglishHelp, RussianHelp;
  // Its step as undo and redo name it, a noun phrase in each language ("замедление в %1");
  // "%1" stands for the factor with its word ("3 раза", "3 times"). None: the label and factor.
  std::string_view EnglishStep, RussianStep;

  bool TakesFactor() const { return Factor.Taken(); }
  // The bytes of its result on Sound with factor K, checked first: a loaded format, the factor's
  // range and a size that fits. Raises what the user sees before anything changes.
  uint64_t ResultBytes(const TSoundData& Sound, TFactor K) const;
  // The row that takes a ByInverse step back.
  const TOperationInfo& Inverted() const;
};

std::span<const TOperationInfo* const> Operations();
// The row of a command-line word; null for none.
const TOperationInfo* FindOperation(std::string_view Word);
