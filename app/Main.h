// The program state and the commands behind the window's buttons. The commands see the window
// only through IMainWindow, so they run the same under the Qt window and under a test's fake.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/History.h"
#include "messages/Language.h"
#include "sound/AudioFormat.h"
#include "sound/Errors.h"
#include "sound/Passage.h"
#include "sound/Progress.h"
#include "sound/SoundTags.h"
#include "transform/Operations.h"
#include "wave/SoundFiles.h"

// Marks a text for Qt's translation tools; the window translates it through
// IMainWindow::Translated when it is shown. The same definition as Qt's, so either may come first.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

// The status line's texts, in the designed language; the window shows them in its own. Those
// of the transforms are their rows'.
namespace StatusText {
inline constexpr const char* NotOpened = QT_TRANSLATE_NOOP("TMain", "Исходный файл не открыт");
inline constexpr const char* Opening = QT_TRANSLATE_NOOP("TMain", "Открытие исходного файла");
inline constexpr const char* Opened = QT_TRANSLATE_NOOP("TMain", "Исходный файл открыт");
inline constexpr const char* Saving = QT_TRANSLATE_NOOP("TMain", "Сохранение результата");
inline constexpr const char* Saved = QT_TRANSLATE_NOOP("TMain", "Результат сохранен");
// Undo and redo name their step where "%1" stands: "Отменено: замедление в 3 раза".
inline constexpr const char* Undoing = QT_TRANSLATE_NOOP("TMain", "Отмена: %1");
inline constexpr const char* Undone = QT_TRANSLATE_NOOP("TMain", "Отменено: %1");
inline constexpr const char* Redoing = QT_TRANSLATE_NOOP("TMain", "Возврат: %1");
inline constexpr const char* Redone = QT_TRANSLATE_NOOP("TMain", "Возвращено: %1");
// A command that the user stopped, and one that failed, naming what it was doing where "%1"
// stands ("замедление в 3 раза") and, for a failure, what went wrong where "%2" stands.
inline constexpr const char* Stopped = QT_TRANSLATE_NOOP("TMain", "Остановлено: %1");
inline constexpr const char* Failed = QT_TRANSLATE_NOOP("TMain", "Не выполнено: %1 (%2)");
}  // namespace StatusText

enum class TBoxIcon { None, Stop };

// The window operations the commands use. The progress gauge and the event pump come from
// IProgressSink.
class IMainWindow : public IProgressSink {
 public:
  virtual std::string StatusText() const = 0;
  virtual void SetStatusText(const std::string& Text) = 0;
  // The factor set for Operation, which takes one, in the field its row names.
  virtual TFactor Factor(const TOperationInfo& Operation) const = 0;
  // The file dialogs; nothing when the user cancels.
  virtual std::optional<std::string> ChooseFileToRead() = 0;
  virtual std::optional<std::string> ChooseFileToWrite() = 0;
  // The type the save dialog's filter named for the file last chosen to write; it is written in
  // that type unless its name's extension names another. None: the name's type alone.
  virtual std::optional<TFileType> ChosenFileType() const { return std::nullopt; }
  // Shows the text with an OK button; returns when the box is closed. "\r" breaks a line.
  virtual void MessageBox(const std::string& Text, const std::string& Caption, TBoxIcon Icon) = 0;
  virtual void Beep() = 0;
  // The window's language, and Text (one of the commands' marked texts) in it.
  virtual TLanguage Language() const = 0;
  virtual std::string Translated(const char* Text) const = 0;
  // A running command calls this with false first and with true at its end: the window then
  // takes no button presses or factor changes in between, though it still repaints.
  virtual void SetCommandsEnabled(bool Enabled) = 0;
  // Around every change of the held sound (an open, a transform, an undo or redo): before it,
  // so that nothing reads the sound while it changes (playback stops), and after it, when it
  // may have changed (the picture of it is redrawn, what can be undone is shown). Reversed: the
  // change was a reverse of the sound before it and nothing else, so its picture is the old
  // one mirrored.
  virtual void SoundWillChange() = 0;
  virtual void SoundChanged(bool Reversed) = 0;

 protected:
  ~IMainWindow() = default;
};

// What the error report shows for an error's message: a "." is added when the last character
// sorts after ".".
std::string ErrorReportText(const std::string& Message);
// The same for an error of ours, in Language: its message, then its reason on a line of its own.
std::string ErrorReportText(const TError& Error, TLanguage Language);
// True for a name that is blank after its folder: nothing but white space, with or without the
// extension a save dialog adds (".wav", ".flac", ...). A path ending in "/" names a folder, not
// a blank name.
bool IsBlankName(const std::string& Path);

class TMain {
 public:
  explicit TMain(IMainWindow& Window) : Window(Window) {}

  void OpenButtonClick();
  // Opens Path as the open command opens the file its dialog gives: the file named at start and
  // a file dropped onto the window come in here.
  void OpenFile(const std::string& Path);
  void SaveButtonClick();
  void AboutButtonClick();
  void InsideOutButtonClick();
  void FastButtonClick();
  void SlowButtonClick();
  // The command of Operation's button, with its factor: the operation on the selected
  // passage, or on the whole sound when none is selected.
  void OperationClick(const TOperationInfo& Operation);
  // Takes the last transform back, and does the last one taken back again; each does nothing
  // when there is no such step.
  void UndoButtonClick();
  void RedoButtonClick();
  bool CanUndo() const { return History.CanUndo(); }
  bool CanRedo() const { return History.CanRedo(); }
  // What Undo and Redo would do, naming the step, in the window's language ("Отменить:
  // замедление в 3 раза", "Вернуть: обращение"); empty when there is no such step.
  std::string UndoText() const;
  std::string RedoText() const;
  // Why not every step can be undone, in the window's language, when the disk had no room for
  // a kept sound since the open; empty otherwise.
  std::string UndoNote() const;

  // True while a command runs; a handler called meanwhile (from inside its pump) does nothing.
  bool Running() const { return Busy; }
  // Asks the running command to stop at its next pump (Escape, the stop button); it then ends
  // with the sound, its selection and its history exactly as they were before it. Nothing when
  // no command runs.
  void StopCommand() {
    if (Busy) StopWanted = true;
  }
  // Whether the last command to end was stopped before its result was complete.
  bool LastStopped() const { return Stopped; }
  // Whether the held sound differs from the one last opened or saved: true after a transform,
  // and again false once undo or redo comes back to the sound that was saved.
  bool Modified() const { return State != SavedState; }

  std::string FileName;      // the path last chosen in the open or save dialog
  std::string SoundFile;     // the file the held sound was last opened from or saved to
  TSoundTags Tags;           // the opened file's tags, which a save carries over
  bool SoundOpened = false;  // a file has been opened: the sound commands run
  TSoundData Sound;          // the current sound
  TSoundData WorkSound;      // the speed-up and slow-down result while it is built
  THistory History;          // what can be taken back and done again; cleared by an open
  // The passage the sound commands work on; none (or empty): the whole sound. The window sets
  // it, and it is clamped to the sound; an open clears it, a command on it leaves it covering
  // the changed passage, and undo and redo set it as it was before and after their step.
  std::optional<TPassage> Selection;

 private:
  // The edge where a button press enters the commands: no nesting, and any error ends the
  // command where it arose and is shown in the error report.
  void Run(const std::function<void()>& Command);
  // False, after the "Ошибка" box, while no sound has been opened.
  bool Guard();
  void Status(const char* Text);
  std::string AboutText() const;
  void Open(const std::string& Path);
  // AllKept false: the history lost steps, and the status says why after Status.
  void Finish(const char* Status, bool AllKept = true);
  void Finish(const std::string& Status, bool AllKept);
  // Before a command takes Size bytes more than memory has to spare, the history's kept sounds
  // go to the disk, so that the command fits where it can.
  void MakeRoomFor(uint64_t Size);
  // Applies Operation with factor K to the sound, or to Passage of it only: in place, or built
  // in WorkSound (stage 1) and then made the sound (stage 2, shown when Staged). Returns what
  // undoing it needs kept.
  TSampleBytes Apply(const TOperationInfo& Operation, TFactor K, bool Staged,
                     const std::optional<TPassage>& Passage);
  // Samples the Apply calls since it was last cleared had to clip to fit the sound's format.
  uint64_t Clips = 0;
  // The status line as Finish left it, with the clipped samples said after it, if any.
  void TellClips();
  // The memory Apply takes beyond the sound it holds.
  uint64_t Need(const TOperationInfo& Operation, TFactor K,
                const std::optional<TPassage>& Passage) const;
  // The selection clamped to the sound; none when that leaves it empty.
  std::optional<TPassage> Clamped() const;
  // A copy of Passage's frames, and the sound with Frames in Passage's place.
  TSampleBytes Cut(TPassage Passage) const;
  void Splice(TPassage Passage, const TSampleBytes& Frames);
  // Takes a step on a passage back by its row's rule.
  void UndoPassage(const THistoryStep& Step);
  // The step's noun phrase in the window's language: "замедление в 3 раза".
  std::string StepText(const THistoryStep& Step) const;
  // Text (one of the marked texts, with "%1") in the window's language, naming Step.
  std::string Naming(const char* Text, const THistoryStep& Step) const;

  // The window's gauge and pump as the commands' work sees them: the pump raises Stopped once
  // the user has asked for it, and what the work clipped is counted.
  class TPump final : public IProgressSink {
   public:
    explicit TPump(TMain& Main) : Main(Main) {}
    void SetProgress(int Percent) override { Main.Window.SetProgress(Percent); }
    void ProcessMessages() override;
    void Clipped(uint64_t Samples) override { Main.Clips += Samples; }

   private:
    TMain& Main;
  };
  // The running command's noun phrase in the window's language ("замедление в 3 раза"), set
  // once it has changed the status line: a failure or a stop then says what did not happen.
  std::string Doing;

  IMainWindow& Window;
  TPump Pump{*this};
  bool Busy = false;
  bool StopWanted = false, Stopped = false;
  // The held sound's states, numbered as they arise (an open, each step): which one is held,
  // and which one was last opened or saved.
  uint64_t State = 0, SavedState = 0, LastState = 0;
};
