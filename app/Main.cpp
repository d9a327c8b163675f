#include "app/Main.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "messages/ErrorText.h"
#include "sonoflex/Version.h"
#include "sound/Errors.h"
#include "sound/Memory.h"
#include "sound/SampleBuffer.h"
#include "transform/Resample.h"
#include "transform/Stream.h"
#include "transform/Transforms.h"
#include "wave/PCM_Format.h"

std::string TMain::AboutText() const {
  std::string Version =
      Window.Translated(QT_TRANSLATE_NOOP("TMain", "Версия %1 для Linux на Qt 6."));
  if (const auto At = Version.find("%1"); At != std::string::npos) {
    Version.replace(At, 2, SONOFLEX_VERSION);
  }
  return Window.Translated(QT_TRANSLATE_NOOP("TMain", "Сонофлекс v08.2003")) + "\r\r" +
         Window.Translated(QT_TRANSLATE_NOOP(
             "TMain", "Обращает звучание записи, ускоряет и замедляет его в 2–5 раз.")) +
         "\r\r" +
         Window.Translated(QT_TRANSLATE_NOOP(
             "TMain",
             "Открывает и сохраняет файлы WAVE, FLAC, Ogg Vorbis, Opus, MP3 и AIFF; переносит их "
             "названия, исполнителей, альбомы, даты, комментарии и номера дорожек.")) +
         "\r\r" +
         Window.Translated(
             QT_TRANSLATE_NOOP("TMain",
                               "Клавиши: Ctrl+O — открыть файл, Ctrl+S — сохранить "
                               "результат, Ctrl+Z — отменить, Ctrl+Shift+Z или "
                               "Ctrl+Y — вернуть, Ctrl+Q или Ctrl+W — закрыть окно.")) +
         "\r\r" + Version;
}

std::string ErrorReportText(const std::string& Message) {
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') return Message + ".";
  return Message;
}

namespace {

// Brackets a change of the held sound for the window, however the change ends.
class TSoundChange {
 public:
  explicit TSoundChange(IMainWindow& Window) : Window(Window) { Window.SoundWillChange(); }
  // A change that ends in an error is told as any change.
  ~TSoundChange() { Window.SoundChanged(Reversed && std::uncaught_exceptions() == Exceptions); }
  TSoundChange(const TSoundChange&) = delete;
  TSoundChange& operator=(const TSoundChange&) = delete;

  // The change was a reverse of the whole sound, done.
  void WasReverse() { Reversed = true; }

 private:
  IMainWindow& Window;
  bool Reversed = false;
  int Exceptions = std::uncaught_exceptions();
};

std::string Filled(std::string Text, const std::string& Value) {
  if (const auto At = Text.find("%1"); At != std::string::npos) Text.replace(At, 2, Value);
  return Text;
}

// The name of a path after its folder.
std::string LeafName(const std::string& Path) {
  return Path.substr(Path.find_last_of('/') + 1);  // npos + 1 is 0: no folder
}

// The reasons are written to follow a colon ("message: reason"); on a line of their own they
// begin a sentence. Only ASCII and Russian letters begin one.
std::string Capitalized(std::string Text) {
  auto Byte = [&](std::size_t i) { return static_cast<unsigned char>(Text[i]); };
  if (Text.empty()) return Text;
  if (Byte(0) >= 'a' && Byte(0) <= 'z') {
    Text[0] = static_cast<char>(Byte(0) - 'a' + 'A');
  } else if (Text.size() >= 2 && Byte(0) == 0xD0 && Byte(1) >= 0xB0 && Byte(1) <= 0xBF) {
    Text[1] = static_cast<char>(Byte(1) - 0x20);  // а..п
  } else if (Text.size() >= 2 && Byte(0) == 0xD1 && Byte(1) >= 0x80 && Byte(1) <= 0x8F) {
    Text[0] = static_cast<char>(0xD0);  // р..я
    Text[1] = static_cast<char>(Byte(1) + 0x20);
  } else if (Text.size() >= 2 && Byte(0) == 0xD1 && Byte(1) == 0x91) {
    Text[0] = static_cast<char>(0xD0);  // ё
    Text[1] = static_cast<char>(0x81);
  }
  return Text;
}

}  // namespace

std::string ErrorReportText(const TError& Error, TLanguage Language) {
  std::string Text = ErrorReportText(ErrorMessage(Error, Language));
  const std::string Reason = ErrorReason(Error, Language);
  if (!Reason.empty()) Text.append(1, '\r').append(ErrorReportText(Capitalized(Reason)));
  return Text;
}

void TMain::Run(const std::function<void()>& Command) {
  if (Busy) return;
  Busy = true;
  StopWanted = Stopped = false;
  Doing.clear();
  Window.SetCommandsEnabled(false);
  // However the command ends, a throw that is no std::exception or one from the error box
  // itself included, the program is idle again afterwards.
  struct TIdleAgain {
    TMain& Main;
    ~TIdleAgain() {
      Main.WorkSound.Data = {};  // scratch only: released after every command, failed ones too
      Main.Busy = Main.StopWanted = false;
      Main.Window.SetCommandsEnabled(true);
    }
  } IdleAgain{*this};
  // The status line says what did not happen, once the command had said what it was doing.
  const auto Failed = [this](const std::string& What) {
    if (!Doing.empty()) {
      std::string Text = Filled(Window.Translated(StatusText::Failed), Doing);
      if (const auto At = Text.find("%2"); At != std::string::npos) Text.replace(At, 2, What);
      Window.SetStatusText(Text);
    }
  };
  const auto Report = [&](const std::string& Message) {
    Failed(Message);
    Window.MessageBox(ErrorReportText(Message), "Sonoflex", TBoxIcon::Stop);
  };
  try {
    Command();
  } catch (const ESonoflexError& e) {
    if (std::holds_alternative<errors::TStopped>(e.Error)) {
      // No box: the user asked for it, and the status line says what was left undone.
      Stopped = true;
      if (!Doing.empty())
        Window.SetStatusText(Filled(Window.Translated(StatusText::Stopped), Doing));
      Window.SetProgress(0);
      return;
    }
    const std::string Reason = ErrorReason(e.Error, Window.Language());
    Failed(ErrorMessage(e.Error, Window.Language()) + (Reason.empty() ? "" : ": " + Reason));
    Window.MessageBox(ErrorReportText(e.Error, Window.Language()), "Sonoflex", TBoxIcon::Stop);
  } catch (const std::bad_alloc&) {
    Report("Out of memory");
  } catch (const std::exception&) {
    // A library's or the standard library's own words are not for the user: ours, with the file.
    const TError Internal = errors::TInternalError{FileName};
    Failed(ErrorMessage(Internal, Window.Language()));
    Window.MessageBox(ErrorReportText(Internal, Window.Language()), "Sonoflex", TBoxIcon::Stop);
  } catch (...) {
    Report("Unknown error");
  }
}

void TMain::TPump::ProcessMessages() {
  Main.Window.ProcessMessages();
  // One test of a flag per pump, and the pump runs at a bounded rate: the loops pay nothing.
  if (Main.StopWanted) {
    Main.StopWanted = false;
    Raise(errors::TStopped{});
  }
}

bool TMain::Guard() {
  if (SoundOpened) return true;
  Window.MessageBox(Window.Translated(StatusText::NotOpened),
                    Window.Translated(QT_TRANSLATE_NOOP("TMain", "Ошибка")), TBoxIcon::None);
  return false;
}

void TMain::Status(const char* Text) {
  Window.SetStatusText(Window.Translated(Text));
}

void TMain::Finish(const char* Text, bool AllKept) {
  Finish(Window.Translated(Text), AllKept);
}

void TMain::Finish(const std::string& Text, bool AllKept) {
  Window.SetStatusText(AllKept ? Text : Text + ". " + UndoNote());
  Window.Beep();
  Window.SetProgress(0);
}

std::string TMain::UndoNote() const {
  const auto& Lost = History.Lost();
  if (!Lost) return {};
  std::string Text = Window.Translated(QT_TRANSLATE_NOOP(
      "TMain", "Отменить можно не всё: звуку для отмены не хватило места в %1 (%2)"));
  const std::string Reason = SystemErrorText(Lost->SystemError, Window.Language());
  if (const auto At = Text.find("%2"); At != std::string::npos) Text.replace(At, 2, Reason);
  if (const auto At = Text.find("%1"); At != std::string::npos) Text.replace(At, 2, Lost->Folder);
  return Text;
}

void TMain::MakeRoomFor(uint64_t Size) {
  if (Size + MemoryReserve > MemoryFigures().Available) History.MoveToDisk(Pump);
}

void TMain::OpenButtonClick() {
  Run([this] {
    if (const auto Chosen = Window.ChooseFileToRead()) Open(*Chosen);
  });
}

void TMain::OpenFile(const std::string& Path) {
  Run([this, &Path] { Open(Path); });
}

void TMain::Open(const std::string& Path) {
  FileName = Path;
  // A failed open changes nothing, the status line included, so an unopened program stays
  // unopened and the sound commands keep refusing to run.
  const std::string Before = Window.StatusText();
  const TSoundChange Change(Window);
  Status(StatusText::Opening);
  Doing =
      Filled(Window.Translated(QT_TRANSLATE_NOOP("TMain", "открытие файла %1")), LeafName(Path));
  try {
    TPCMFile File = TPCMFile::CreateFromFile(FileName, &Pump);
    File.ReadSound(Sound, Pump);
    Tags = File.Tags();
  } catch (const ESonoflexError& e) {
    // A stop is told on the status line; a failure's box says it all.
    Window.SetStatusText(Before);
    if (!std::holds_alternative<errors::TStopped>(e.Error)) Doing.clear();
    throw;
  } catch (...) {
    Window.SetStatusText(Before);
    Doing.clear();
    throw;
  }
  SoundOpened = true;
  SoundFile = Path;
  History.Clear();  // its steps were of another sound
  Selection.reset();
  State = SavedState = ++LastState;
  Finish(StatusText::Opened);
}

bool IsBlankName(const std::string& Path) {
  std::string_view Name(Path);
  Name.remove_prefix(Name.find_last_of('/') + 1);  // npos + 1 is 0: no folder
  if (Name.empty()) return false;                  // a folder's name
  // The extension a save dialog adds to a name typed without one: a type's first.
  for (const TFileTypeInfo& Info : FileTypes()) {
    const std::string_view Added = Info.Extensions[0];
    if (Name.size() < Added.size()) continue;
    std::string Suffix(Name.substr(Name.size() - Added.size()));
    for (char& c : Suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (Suffix == Added) {
      Name.remove_suffix(Added.size());
      break;
    }
  }
  // ASCII white space, and the UTF-8 forms of Unicode's spaces (no-break, en to hair, narrow,
  // medium mathematical, ideographic, Ogham) and line and paragraph separators.
  static constexpr std::string_view Spaces[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  while (!Name.empty()) {
    if (std::string_view(" \t\n\v\f\r").find(Name.front()) != std::string_view::npos) {
      Name.remove_prefix(1);
      continue;
    }
    const auto Space = std::find_if(std::begin(Spaces), std::end(Spaces),
                                    [&](std::string_view s) { return Name.starts_with(s); });
    if (Space == std::end(Spaces)) return false;
    Name.remove_prefix(Space->size());
  }
  return true;
}

void TMain::SaveButtonClick() {
  Run([this] {
    if (!Guard()) return;
    const auto Chosen = Window.ChooseFileToWrite();
    // A name of nothing but spaces is no name: refused as an empty one is, with nothing saved.
    if (!Chosen || IsBlankName(*Chosen)) return;
    FileName = *Chosen;
    Status(StatusText::Saving);
    Doing = Filled(Window.Translated(QT_TRANSLATE_NOOP("TMain", "сохранение в файл %1")),
                   LeafName(FileName));
    // A name whose extension names a type is saved in it; another, in the filter's type.
    TWriteOptions Options{FileTypeForName(FileName), std::nullopt, Tags};
    if (!Options.Type) Options.Type = Window.ChosenFileType().value_or(TFileType::Wave);
    // A rate the type lacks is resampled to the one its row takes for it (RateFor), as the
    // batch program does.
    const uint32_t From = Sound.Format().SampleRate;
    const uint32_t Rate = FileTypeInfo(*Options.Type).RateFor(From);
    uint64_t Clipped;
    if (Rate != From) {
      const auto Source = Resampled(MemorySource(Sound.Format(), Sound.Data), Rate);
      Clipped = TPCMFile::CreateFromSource(FileName, *Source, Pump, Options);
    } else {
      Clipped = TPCMFile::CreateFromSound(FileName, Sound, Pump, Options);
    }
    SavedState = State;
    SoundFile = FileName;
    Finish(StatusText::Saved);
    if (Rate != From) {
      std::string Note = Window.Translated(QT_TRANSLATE_NOOP(
          "TMain", "%1; звук передискретизирован с %2 Гц на %3 Гц: %4 не хранит %2 Гц"));
      for (const auto& [Mark, Text] :
           {std::pair<std::string, std::string>{"%4", FileTypeInfo(*Options.Type).Label},
            {"%3", std::to_string(Rate)},
            {"%2", std::to_string(From)},
            {"%1", Window.StatusText()}}) {
        for (auto At = Note.find(Mark); At != std::string::npos;
             At = Note.find(Mark, At + Text.size())) {
          Note.replace(At, 2, Text);
        }
      }
      Window.SetStatusText(Note);
    }
    if (Clipped > 0) {
      std::string Note = Window.Translated(QT_TRANSLATE_NOOP(
          "TMain", "%1; обрезано отсчётов: %2 (вне пределов, которые хранит %3)"));
      const auto Put = [&](const char* Mark, const std::string& Text) {
        if (const auto At = Note.find(Mark); At != std::string::npos) Note.replace(At, 2, Text);
      };
      Put("%3", FileTypeInfo(*Options.Type).Label);
      Put("%2", std::to_string(Clipped));
      Put("%1", Window.StatusText());
      Window.SetStatusText(Note);
    }
  });
}

void TMain::AboutButtonClick() {
  Run([this] { Window.MessageBox(AboutText(), "About", TBoxIcon::None); });
}

void TMain::InsideOutButtonClick() {
  OperationClick(*FindOperation("reverse"));
}

void TMain::FastButtonClick() {
  OperationClick(*FindOperation("speed-up"));
}

void TMain::SlowButtonClick() {
  OperationClick(*FindOperation("slow-down"));
}

void TMain::OperationClick(const TOperationInfo& Operation) {
  Run([this, &Operation] {
    if (!Guard()) return;
    const TFactor K = Operation.TakesFactor() ? Window.Factor(Operation) : 0;
    // Refuses before anything changes: an unloaded sound, a bad factor, a result too large.
    (void)Operation.ResultBytes(Sound, K);
    const std::optional<TPassage> Passage = Clamped();
    const uint64_t Made =
        Passage ? Operation.Frames(Passage->Count, FrameSize(Sound), K) : 0;  // raises too
    TSoundChange Change(Window);
    Doing = StepText(THistoryStep{&Operation, K, {}, {}, {}, 0, 0, 0});
    Status(Operation.Status.Working);
    if (const uint64_t Size = Need(Operation, K, Passage)) MakeRoomFor(Size);
    Clips = 0;
    TSampleBytes Kept = Apply(Operation, K, true, Passage);
    // Mirrored only as a whole: a passage's picture changes in part.
    if (Operation.Mirrors && !Passage) Change.WasReverse();
    THistoryStep Step{&Operation, K, std::move(Kept), {}, Passage, Made, State, ++LastState};
    State = Step.After;
    Selection = Step.PassageAfter();
    Finish(Operation.Status.Done, History.Add(std::move(Step)));
    TellClips();
  });
}

std::optional<TPassage> TMain::Clamped() const {
  if (!Selection) return std::nullopt;
  const uint64_t F = FrameCount(Sound);
  const uint64_t First = std::min(Selection->First, F);
  const uint64_t Count = std::min(Selection->Count, F - First);
  if (Count == 0) return std::nullopt;
  return TPassage{First, Count};
}

uint64_t TMain::Need(const TOperationInfo& Operation, TFactor K,
                     const std::optional<TPassage>& Passage) const {
  if (!Passage) return Operation.InPlace ? 0 : Operation.ResultBytes(Sound, K);
  // The passage's copy, its result, and the sound anew where their sizes differ.
  const uint64_t Size = FrameSize(Sound), Old = Passage->Count * Size,
                 New = Operation.Frames(Passage->Count, Size, K) * Size;
  return Old + (Operation.InPlace ? 0 : New) + (New != Old ? Sound.Data.size() - Old + New : 0);
}

TSampleBytes TMain::Cut(TPassage Passage) const {
  const uint64_t Size = FrameSize(Sound);
  TSampleBytes Bytes = NewSampleBuffer(Passage.Count * Size);
  std::memcpy(Bytes.data(), Sound.Data.data() + Passage.First * Size, Bytes.size());
  return Bytes;
}

void TMain::Splice(TPassage Passage, const TSampleBytes& Frames) {
  const uint64_t Size = FrameSize(Sound), At = Passage.First * Size, Old = Passage.Count * Size;
  uint8_t* Held = Sound.Data.data();
  if (Frames.size() == Old) {
    std::memcpy(Held + At, Frames.data(), Old);
    return;
  }
  // A sound of the new size, made anew rather than grown, which could take twice its memory.
  TSampleBytes Joined = NewSampleBuffer(Sound.Data.size() - Old + Frames.size());
  std::memcpy(Joined.data(), Held, At);
  std::memcpy(Joined.data() + At, Frames.data(), Frames.size());
  std::memcpy(Joined.data() + At + Frames.size(), Held + At + Old, Sound.Data.size() - At - Old);
  Sound.Data = std::move(Joined);
}

void TMain::TellClips() {
  if (Clips == 0) return;
  // The save's wording, with the sound's own integers where the save names a type.
  std::string Note = Window.Translated(QT_TRANSLATE_NOOP(
      "TMain", "%1; обрезано отсчётов: %2 (вне пределов %3-битных целых отсчётов)"));
  const auto Put = [&](const char* Mark, const std::string& Text) {
    if (const auto At = Note.find(Mark); At != std::string::npos) Note.replace(At, 2, Text);
  };
  Put("%3", std::to_string(Sound.Format().BitsPerSample));
  Put("%2", std::to_string(Clips));
  Put("%1", Window.StatusText());
  Window.SetStatusText(Note);
}

TSampleBytes TMain::Apply(const TOperationInfo& Operation, TFactor K, bool Staged,
                          const std::optional<TPassage>& Passage) {
  IProgressSink& Gauge = Pump;
  if (Passage) {
    // The passage as a sound of its own, transformed as the whole sound is, put back in place.
    TSoundData Part(Sound.Format(), Cut(*Passage));
    TSampleBytes Kept;
    if (Operation.InPlace) {
      Operation.InPlace(Part, K, Gauge);
    } else {
      WorkSound = Operation.Build(Part, K, Gauge, 0);
      if (Staged && Operation.Status.Placing) Status(Operation.Status.Placing);
      switch (Operation.Undo) {
        case TUndoRule::SelfInverse:
        case TUndoRule::ByInverse:
          // A passage has no partial frame for an inverse to leave out.
          break;
        case TUndoRule::KeepsInput:
          Kept = std::move(Part.Data);
          break;
      }
      Part.Data = std::move(WorkSound.Data);
    }
    Splice(*Passage, Part.Data);
    return Kept;
  }
  if (Operation.InPlace) {
    Operation.InPlace(Sound, K, Gauge);
    return {};
  }
  WorkSound = Operation.Build(Sound, K, Gauge, 0);
  if (Staged && Operation.Status.Placing) Status(Operation.Status.Placing);
  TSampleBytes Kept;
  switch (Operation.Undo) {
    case TUndoRule::SelfInverse:
      break;
    case TUndoRule::KeepsInput:
      // Nothing gives the dropped frames back: the sound before is kept, moved, not copied.
      Kept = std::move(Sound.Data);
      break;
    case TUndoRule::ByInverse:
      // The inverse gives back the whole frames, and these bytes the partial one after them.
      Kept.assign(
          Sound.Data.begin() + static_cast<std::ptrdiff_t>(FrameCount(Sound) * FrameSize(Sound)),
          Sound.Data.end());
      break;
  }
  // The finished work buffer becomes the sound: a move, not a copy of every byte.
  Sound.Data = std::move(WorkSound.Data);
  return Kept;
}

namespace {

// K with its word, as a person says it: "3 раза", "5 раз", "1,5 раза"; "3 times".
std::string Times(TFactor K, TLanguage Language) {
  std::string Number = TFactorRule::Text(K);
  if (Language == TLanguage::English) return Number + " times";
  bool Whole = true;
  for (char& c : Number) {
    if (c == '.') {
      c = ',';
      Whole = false;
    }
  }
  // A fraction takes "раза"; a whole number "раза" after 2, 3 and 4 but not 12, 13 and 14.
  const size_t n = Number.size();
  const char Last = Number[n - 1], Tens = n > 1 ? Number[n - 2] : '0';
  const bool Few = !Whole || (Last >= '2' && Last <= '4' && Tens != '1');
  return Number + (Few ? " раза" : " раз");
}

}  // namespace

std::string TMain::StepText(const THistoryStep& Step) const {
  const TOperationInfo& Operation = *Step.Operation;
  const TLanguage Language = Window.Language();
  const bool Ru = Language == TLanguage::Russian;
  std::string Phrase(Ru ? Operation.RussianStep : Operation.EnglishStep);
  if (Phrase.empty()) {
    // A row that names no step of its own: its label, and its factor.
    Phrase = Ru ? Operation.RussianLabel : Operation.EnglishLabel;
    if (Operation.TakesFactor()) Phrase += " %1";
  }
  if (Phrase.find("%2") != std::string::npos) {
    // A factor that is no multiple (semitones): the bare number, as the window writes it.
    std::string Number = TFactorRule::Text(Step.Factor);
    if (Ru) std::replace(Number.begin(), Number.end(), '.', ',');
    const size_t At = Phrase.find("%2");
    return Phrase.replace(At, 2, Number);
  }
  return Filled(Phrase, Operation.TakesFactor() ? Times(Step.Factor, Language) : "");
}

std::string TMain::Naming(const char* Text, const THistoryStep& Step) const {
  return Filled(Window.Translated(Text), StepText(Step));
}

std::string TMain::UndoText() const {
  if (!History.CanUndo()) return {};
  return Naming(QT_TRANSLATE_NOOP("TMain", "Отменить: %1"), History.NextUndo());
}

std::string TMain::RedoText() const {
  if (!History.CanRedo()) return {};
  return Naming(QT_TRANSLATE_NOOP("TMain", "Вернуть: %1"), History.NextRedo());
}

void TMain::UndoButtonClick() {
  Run([this] {
    if (!History.CanUndo()) return;
    if (History.NextUndoLost()) {
      // Its kept sound never reached the disk: nothing can be taken back, and the status says
      // why; the sound stays as it is.
      History.ForgetLost();
      Window.SetStatusText(UndoNote());
      Window.Beep();
      return;
    }
    TSoundChange Change(Window);
    const THistoryStep& Step = History.NextUndo();
    const TOperationInfo& Operation = *Step.Operation;
    Window.SetStatusText(Naming(StatusText::Undoing, Step));
    Doing = Naming(QT_TRANSLATE_NOOP("TMain", "отмена шага «%1»"), Step);
    const std::string Done = Naming(StatusText::Undone, Step);
    if (Step.Passage) {
      UndoPassage(Step);
    } else {
      switch (Operation.Undo) {
        case TUndoRule::SelfInverse:
          if (!Operation.InPlace) MakeRoomFor(Operation.ResultBytes(Sound, Step.Factor));
          Apply(Operation, Step.Factor, false, std::nullopt);
          if (Operation.Mirrors) Change.WasReverse();
          break;
        case TUndoRule::KeepsInput:
          Sound.Data = History.TakeKept(Pump);
          break;
        case TUndoRule::ByInverse: {
          // The partial frame after the whole ones fits the room left for it, so the sound is
          // not copied to take it.
          const TOperationInfo& Inverse = Operation.Inverted();
          MakeRoomFor(Inverse.ResultBytes(Sound, Step.Factor));
          WorkSound = Inverse.Build(Sound, Step.Factor, Pump, FrameSize(Sound));
          const TSampleBytes Tail = History.TakeKept(Pump);
          WorkSound.Data.insert(WorkSound.Data.end(), Tail.begin(), Tail.end());
          Sound.Data = std::move(WorkSound.Data);
          break;
        }
      }
    }
    State = Step.Before;
    Selection = Step.Passage;
    History.Undid();
    Finish(Done, true);
  });
}

void TMain::UndoPassage(const THistoryStep& Step) {
  const TOperationInfo& Operation = *Step.Operation;
  // The passage as the step left it, given back the frames it had before.
  const TPassage Now{Step.Passage->First, Step.PassageFrames};
  switch (Operation.Undo) {
    case TUndoRule::SelfInverse:
      if (const uint64_t Size = Need(Operation, Step.Factor, Now)) MakeRoomFor(Size);
      Apply(Operation, Step.Factor, false, Now);
      break;
    case TUndoRule::KeepsInput: {
      const uint64_t Old = Step.Passage->Count * FrameSize(Sound);
      MakeRoomFor(Old + Sound.Data.size() - Now.Count * FrameSize(Sound) + Old);
      Splice(Now, History.TakeKept(Pump));
      break;
    }
    case TUndoRule::ByInverse: {
      const TOperationInfo& Inverse = Operation.Inverted();
      if (const uint64_t Size = Need(Inverse, Step.Factor, Now)) MakeRoomFor(Size);
      Apply(Inverse, Step.Factor, false, Now);
      break;
    }
  }
}

void TMain::RedoButtonClick() {
  Run([this] {
    if (!History.CanRedo()) return;
    TSoundChange Change(Window);
    const THistoryStep& Step = History.NextRedo();
    const TOperationInfo& Operation = *Step.Operation;
    Window.SetStatusText(Naming(StatusText::Redoing, Step));
    Doing = Naming(QT_TRANSLATE_NOOP("TMain", "возврат шага «%1»"), Step);
    const std::string Done = Naming(StatusText::Redone, Step);
    if (const uint64_t Size = Need(Operation, Step.Factor, Step.Passage)) MakeRoomFor(Size);
    Clips = 0;
    TSampleBytes Kept = Apply(Operation, Step.Factor, false, Step.Passage);
    if (Operation.Mirrors && !Step.Passage) Change.WasReverse();
    const uint64_t After = Step.After;
    const std::optional<TPassage> Selected = Step.PassageAfter();
    const bool AllKept = History.Redid(std::move(Kept));
    State = After;
    Selection = Selected;
    Finish(Done, AllKept);
    TellClips();
  });
}
