// Pitch: higher or lower by semitones at the same length, through Rubber Band's R3 engine; an
// option keeps the formants, so that a voice keeps its timbre.
#include <array>
#include <cmath>

#include "transform/Operations.h"
#include "transform/Stretcher.h"

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace {

// Its index in Options below, so Options[0] is the bit 0 that K.Has(Formants) tests.
constexpr unsigned Formants = 0;  // the option's bit

// Appears as --formants after the factor on the command line, and as a check box beside
// PitchSpinBox in the window.
const std::array<TOperationOption, 1> Options = {
    {{.Name = "formants",
      .CheckBox = "FormantsCheckBox",
      .CheckBoxText = QT_TRANSLATE_NOOP("TMainForm", "Сохранить тембр"),
      .EnglishHelp = "keep the formants (a voice's timbre)",
      .RussianHelp = "сохранить форманты (тембр голоса)"}}};

TEngineRule PitchRule(TFactor K) {
  // The pitch ratio is 2^(K/12): K = -12 gives 0.5, an octave down, and K = 3 gives about 1.19.
  // The frame count passes F through unchanged.
  return StretchRule(1, std::exp2(K.Value / 12), K.Has(Formants), [](uint64_t F) { return F; });
}

}  // namespace

// K runs from -12 to 12 with up to two decimals. A sign is accepted because Min is below 0, and
// there is no "st" suffix because Semitones is false. Frames returns F, so the length stays. Under
// KeepsInput the history keeps the step's input.
extern const TOperationInfo PitchOperation = {
    .Word = "pitch",
    .Factor = {.Min = -12, .Max = 12, .Decimals = 2},
    .Frames = [](uint64_t F, size_t, TFactor) { return F; },
    .Stage = [](std::unique_ptr<IFrameSource> Input, TFactor K,
                size_t) { return EngineStage(std::move(Input), PitchRule(K)); },
    .Build = [](const TSoundData& Sound, TFactor K, IProgressSink& Progress,
                uint64_t Room) { return EngineBuild(Sound, PitchRule(K), Progress, Room); },
    .Undo = TUndoRule::KeepsInput,
    .Inverse = {},
    .Status = {QT_TRANSLATE_NOOP("TMain", "Изменение высоты тона"),
               QT_TRANSLATE_NOOP("TMain", "Изменение высоты тона: замена звука"),
               QT_TRANSLATE_NOOP("TMain", "Изменение высоты тона выполнено")},
    .Button = "PitchButton",
    .ButtonText = QT_TRANSLATE_NOOP("TMainForm", "Высота тона"),
    .FactorField = "PitchSpinBox",
    .Options = Options,
    .EnglishLabel = "pitch",
    .RussianLabel = "высота тона",
    .EnglishHelp =
        "K semitones higher (or lower, below 0) at the same length (K from -12 to 12, "
        "fractions too), by Rubber Band",
    .RussianHelp =
        "повысить на K полутонов (понизить при K < 0) без изменения длины (K от -12 "
        "до 12, можно дробное), Rubber Band",
    .EnglishStep = "pitch shift of %2 semitones",
    .RussianStep = "сдвиг высоты тона (полутонов: %2)"};
