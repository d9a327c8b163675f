// Tempo: faster or slower at the same pitch, through Rubber Band's R3 engine.
#include "transform/Operations.h"
#include "transform/Stretcher.h"

#ifndef QT_TRANSLATE_NOOP
// Without Qt's macro, each marked string passes through unchanged, so the rows still compile while
// staying marked for translation.
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace {

// The rule both the streaming stage and the whole-sound build use, so they stretch alike.
TEngineRule TempoRule(double K) {
  // K times faster is 1 / K times as long (K = 2 gives stretch 0.5) at pitch 1; formants are not
  // kept, since the pitch does not move. The result is trimmed to ScaledFrames with a frame size
  // of 0.
  return StretchRule(1 / K, 1, false, [K](uint64_t F) { return ScaledFrames(F, 0, K); });
}

}  // namespace

// K is a TFactor from 0.25 to 4 in two decimals, and its Value drives every rule here; undoing
// keeps the input.
extern const TOperationInfo TempoOperation = {
    .Word = "tempo",
    .Factor = {.Min = 0.25, .Max = 4, .Decimals = 2},
    .Frames = [](uint64_t F, size_t Size, TFactor K) { return ScaledFrames(F, Size, K.Value); },
    .Stage = [](std::unique_ptr<IFrameSource> Input, TFactor K,
                size_t) { return EngineStage(std::move(Input), TempoRule(K.Value)); },
    .Build = [](const TSoundData& Sound, TFactor K, IProgressSink& Progress,
                uint64_t Room) { return EngineBuild(Sound, TempoRule(K.Value), Progress, Room); },
    .Undo = TUndoRule::KeepsInput,
    .Inverse = {},
    .Status = {QT_TRANSLATE_NOOP("TMain", "Изменение темпа"),
               QT_TRANSLATE_NOOP("TMain", "Изменение темпа: замена звука"),
               QT_TRANSLATE_NOOP("TMain", "Изменение темпа выполнено")},
    .Button = "TempoButton",
    .ButtonText = QT_TRANSLATE_NOOP("TMainForm", "Темп"),
    .FactorField = "TempoSpinBox",
    .EnglishLabel = "tempo",
    .RussianLabel = "темп",
    .EnglishHelp = "K times faster at the same pitch (K from 0.25 to 4), by Rubber Band",
    .RussianHelp = "ускорить в K раз без изменения высоты (K от 0.25 до 4), Rubber Band",
    .EnglishStep = "tempo %1",
    .RussianStep = "изменение темпа в %1"};
