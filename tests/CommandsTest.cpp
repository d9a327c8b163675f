#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "app/Main.h"
#include "sonoflex/Version.h"
#include "tests/FakeWindow.h"
#include "tests/WaveBuilder.h"

using namespace wave_builder;
namespace fs = std::filesystem;
using TLog = std::vector<std::string>;

namespace {

class Commands : public testing::Test {
 protected:
  void SetUp() override {
    WriteFile(Dir / "a.wav", Riff({Fmt(1, 2, 8000, 16), Data(Ramp(4000))}));
    WriteFile(Dir / "b.wav", Riff({Fmt(1, 1, 22050, 8), Data(Ramp(10))}));
    WriteFile(Dir / "bad.wav", Riff({Fmt(0x2000, 1, 8000, 32), Data(Ramp(8))}));
  }
  // Opens a.wav and forgets what that did to the window.
  void OpenA() {
    Window.ReadAnswers = {(Dir / "a.wav").string()};
    Main.OpenButtonClick();
    ASSERT_EQ(Window.Status, StatusText::Opened);
    Window.Clear();
  }
  std::string Path(const char* Name) const { return (Dir / Name).string(); }

  TTempDir Dir;
  TFakeWindow Window;
  TMain Main{Window};
};

TEST_F(Commands, OpenReadsTheFileAndSaysSo) {
  Window.ReadAnswers = {Path("a.wav")};
  Main.OpenButtonClick();
  EXPECT_EQ(Window.Log, (TLog{"disabled", "open dialog", "status Открытие исходного файла",
                              "status Исходный файл открыт", "beep", "enabled"}));
  EXPECT_EQ(Window.Progress.back(), 0);
  EXPECT_EQ(Window.Progress.size(), 102u);  // 0..100 while reading, then back to 0
  EXPECT_EQ(Main.FileName, Path("a.wav"));
  EXPECT_EQ(Main.Sound.Channels, 2);
  EXPECT_EQ(Main.Sound.Data, Ramp(4000));

  // A second open replaces the first sound completely.
  Window.ReadAnswers = {Path("b.wav")};
  Main.OpenButtonClick();
  EXPECT_EQ(Main.Sound.Channels, 1);
  EXPECT_EQ(Main.Sound.SampleRate, 22050u);
  EXPECT_EQ(Main.Sound.BitsPerSample, 8);
  EXPECT_EQ(Main.Sound.Data, Ramp(10));
}

// The file named at start and a dropped file: the open command without its dialog.
TEST_F(Commands, OpenFileOpensAsTheOpenCommandDoes) {
  Main.OpenFile(Path("missing.wav"));
  EXPECT_EQ(Window.Log,
            (TLog{"disabled", "status Открытие исходного файла", "status Исходный файл не открыт",
                  "stop-box Sonoflex: Cannot open file " + Path("missing.wav") +
                      ".\rНет такого файла или каталога.",
                  "enabled"}));

  Window.Clear();
  Main.OpenFile(Path("a.wav"));
  EXPECT_EQ(Window.Log, (TLog{"disabled", "status Открытие исходного файла",
                              "status Исходный файл открыт", "beep", "enabled"}));
  EXPECT_EQ(Window.Progress.size(), 102u);
  EXPECT_EQ(Window.Progress.back(), 0);
  EXPECT_EQ(Main.FileName, Path("a.wav"));
  EXPECT_EQ(Main.Sound.Data, Ramp(4000));
}

TEST_F(Commands, SaveWritesTheSoundAndSaysSo) {
  OpenA();
  Window.WriteAnswers = {Path("out.wav")};
  Main.SaveButtonClick();
  EXPECT_EQ(Window.Events(), (TLog{"save dialog", "status Сохранение результата",
                                   "status Результат сохранен", "beep"}));
  EXPECT_EQ(Window.Progress.back(), 0);
  EXPECT_EQ(Main.FileName, Path("out.wav"));
  EXPECT_EQ(ReadFile(Dir / "out.wav"), ReadFile(Dir / "a.wav"));

  // "Результат сохранен" still lets the commands run: save again, over the source itself.
  Window.Clear();
  Window.WriteAnswers = {Path("a.wav")};
  Main.SaveButtonClick();
  EXPECT_EQ(Window.Status, StatusText::Saved);
  EXPECT_EQ(ReadFile(Dir / "a.wav"), ReadFile(Dir / "out.wav"));
}

// A name that is blank after its folder saves nothing, as an empty name does; with anything
// besides white space in it, the name is saved as it is.
TEST_F(Commands, ABlankSaveNameSavesNothing) {
  OpenA();
  const auto Before = std::distance(fs::directory_iterator(Dir.Path), fs::directory_iterator());
  for (const char* Name : {" ", " .wav", "  .WAV", "\t", ".wav", "\xC2\xA0", "\xE3\x80\x80.wav"}) {
    Window.Clear();
    Window.WriteAnswers = {Path(Name)};
    Main.SaveButtonClick();
    EXPECT_EQ(Window.Events(), TLog{"save dialog"}) << '"' << Name << '"';
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path), fs::directory_iterator()), Before);
  EXPECT_EQ(Window.Status, StatusText::Opened);
  EXPECT_EQ(Main.FileName, Path("a.wav"));
  for (const char* Name : {" x.wav", "x .wav", " .wav.wav", ".wave", "\xC2\xA0x"}) {
    Window.WriteAnswers = {Path(Name)};
    Main.SaveButtonClick();
    EXPECT_EQ(Window.Status, StatusText::Saved) << '"' << Name << '"';
    EXPECT_EQ(ReadFile(Dir / Name), ReadFile(Dir / "a.wav")) << '"' << Name << '"';
    Window.Status = StatusText::Opened;
  }
  // A folder's name is no blank name: its save fails as any folder's does.
  EXPECT_FALSE(IsBlankName(Path("")));
  EXPECT_FALSE(IsBlankName("/"));
  EXPECT_TRUE(IsBlankName(" "));
}

TEST_F(Commands, SaveBeforeAnyOpenIsRefused) {
  Main.SaveButtonClick();
  EXPECT_EQ(Window.Events(), (TLog{"box Ошибка: Исходный файл не открыт"}));
  EXPECT_EQ(Window.Status, StatusText::NotOpened);
  EXPECT_TRUE(Window.Progress.empty());
}

TEST_F(Commands, CancelledDialogsChangeNothing) {
  Main.OpenButtonClick();
  EXPECT_EQ(Window.Events(), TLog{"open dialog"});
  EXPECT_EQ(Window.Status, StatusText::NotOpened);
  EXPECT_EQ(Main.FileName, "");

  OpenA();
  Main.SaveButtonClick();
  EXPECT_EQ(Window.Events(), TLog{"save dialog"});
  EXPECT_EQ(Window.Status, StatusText::Opened);
  EXPECT_EQ(Main.FileName, Path("a.wav"));
  EXPECT_TRUE(Window.Progress.empty());
}

TEST_F(Commands, AboutShowsItsBoxWhateverTheStatus) {
  for (const char* Status : {StatusText::NotOpened, StatusText::Saved}) {
    Window.Clear();
    Window.Status = Status;
    Main.AboutButtonClick();
    const TLog Events = Window.Events();
    ASSERT_EQ(Events.size(), 1u);
    EXPECT_EQ(Events[0].rfind("box About: Сонофлекс v08.2003\r\r", 0), 0u) << Events[0];
    EXPECT_EQ(Window.Status, Status);
  }
  const std::string Text = Window.Events()[0];
  EXPECT_NE(Text.find("\r\rВерсия " SONOFLEX_VERSION " "), std::string::npos);
  // Every credit line after the first is set off by two carriage returns.
  for (size_t p = Text.find('\r'); p != std::string::npos; p = Text.find('\r', p + 2)) {
    EXPECT_EQ(Text.substr(p, 2), "\r\r");
  }
}

TEST_F(Commands, AFailedFirstOpenLeavesTheProgramUnopened) {
  Window.ReadAnswers = {Path("bad.wav")};
  Main.OpenButtonClick();
  const TLog Events = Window.Events();
  ASSERT_EQ(Events.size(), 4u);
  EXPECT_EQ(Events[1], "status Открытие исходного файла");
  EXPECT_EQ(Events[2], "status Исходный файл не открыт");
  // The file is named once, before what is wrong with it.
  EXPECT_EQ(Events[3].rfind("stop-box Sonoflex: " + Path("bad.wav") +
                                ": Формат не поддерживается: FormatTag = 8192",
                            0),
            0u)
      << Events[3];
  EXPECT_EQ(Events[3].find(Path("bad.wav"), 20 + Path("bad.wav").size()), std::string::npos);
  EXPECT_EQ(Events[3].back(), '.');
  EXPECT_EQ(Main.Sound.Channels, 0);
  EXPECT_TRUE(Main.Sound.Data.empty());
  EXPECT_EQ(Window.Log.back(), "enabled");

  // So the sound commands still refuse to run.
  Window.Clear();
  Main.SaveButtonClick();
  EXPECT_EQ(Window.Events(), (TLog{"box Ошибка: Исходный файл не открыт"}));
}

TEST_F(Commands, AFailedOpenKeepsThePreviousSound) {
  OpenA();
  Window.ReadAnswers = {Path("missing.wav")};
  Main.OpenButtonClick();
  EXPECT_EQ(Window.Events(),
            (TLog{"open dialog", "status Открытие исходного файла", "status Исходный файл открыт",
                  "stop-box Sonoflex: Cannot open file " + Path("missing.wav") +
                      ".\rНет такого файла или каталога."}));
  EXPECT_EQ(Main.Sound.Channels, 2);
  EXPECT_EQ(Main.Sound.Data, Ramp(4000));
}

// The status line does not go on naming a command that failed: it says what was not done and
// why, in short, before the box says it in full.
TEST_F(Commands, AFailedSaveLeavesTheOldFileAndSaysWhatFailed) {
  OpenA();
  fs::create_directory(Dir / "folder.wav");
  Window.WriteAnswers = {Path("folder.wav")};
  Main.SaveButtonClick();
  EXPECT_EQ(
      Window.Events(),
      (TLog{"save dialog", "status Сохранение результата",
            "status Не выполнено: сохранение в файл folder.wav (Cannot create file " +
                Path("folder.wav") + ": Это каталог)",
            "stop-box Sonoflex: Cannot create file " + Path("folder.wav") + ".\rЭто каталог."}));
  EXPECT_TRUE(fs::is_directory(Dir / "folder.wav"));
  EXPECT_EQ(Window.Log.back(), "enabled");
}

TEST_F(Commands, AFailureShowsItsReasonBelowTheMessage) {
  OpenA();
  // A name in a folder that is missing, and a full disk (here: a file-size limit).
  Window.WriteAnswers = {Path("missing/out.wav")};
  Main.SaveButtonClick();
  EXPECT_EQ(Window.Events().back(), "stop-box Sonoflex: Cannot create file " +
                                        Path("missing/out.wav") +
                                        ".\rНет такого файла или каталога.");
  // In an English window the whole box is English.
  Window.Lang = TLanguage::English;
  Window.WriteAnswers = {Path("missing/out.wav")};
  Main.SaveButtonClick();
  EXPECT_EQ(Window.Events().back(), "stop-box Sonoflex: Cannot create file " +
                                        Path("missing/out.wav") + ".\rNo such file or directory.");
  Window.Lang = TLanguage::Russian;
  Window.Clear();
  const TError Full = errors::TStreamWrite{"", ENOSPC};
  EXPECT_EQ(ErrorReportText(Full, TLanguage::Russian),
            "Stream write error.\rНа устройстве не осталось свободного места.");
  // A reason written to follow a colon begins its own sentence here.
  const TError Short = errors::TFileEndsEarly{"", 30};
  EXPECT_EQ(ErrorReportText(Short, TLanguage::Russian),
            "Stream read error.\rФайл кончается раньше, на смещении 30.");
  const TError Claim = errors::TChunkPastEnd{"", "data", 9, 4};
  EXPECT_TRUE(ErrorReportText(Claim, TLanguage::Russian)
                  .starts_with("Stream read error.\rБлок «data» заявляет"))
      << ErrorReportText(Claim, TLanguage::Russian);
  const TError Memory = errors::TOutOfMemory{1};
  EXPECT_TRUE(ErrorReportText(Memory, TLanguage::Russian)
                  .starts_with("Out of memory.\rНе удалось выделить"))
      << ErrorReportText(Memory, TLanguage::Russian);
  // Refused before asking, memory names what was needed and what there was, in megabytes.
  const TError Measured = errors::TOutOfMemory{1765 * 1000 * 1000, 1100 * 1000 * 1000};
  EXPECT_EQ(ErrorReportText(Measured, TLanguage::Russian),
            "Out of memory.\rНужно 1684 МБ памяти, а свободно только 1049 МБ.");
  EXPECT_EQ(ErrorReportText(Measured, TLanguage::English),
            "Out of memory.\r1684 MB of memory are needed, and only 1049 MB are free.");
  // A refusal of our own keeps its one line.
  EXPECT_EQ(ErrorReportText(TError(errors::TZeroSampleRate{}), TLanguage::Russian),
            "Частота дискретизации SampleRate = 0.");
}

TEST_F(Commands, ATransformRefusedMidwaySaysSoOnTheStatusLine) {
  OpenA();
  Window.OnPump = [] { Raise(errors::TOutOfMemory{3 << 20, 1 << 20}); };
  Main.SlowButtonClick();
  const TLog Events = Window.Events();
  ASSERT_EQ(Events.size(), 3u);
  EXPECT_EQ(Events[0], "status Замедление звучания. 1-й этап из 2-х.");
  EXPECT_EQ(Events[1],
            "status Не выполнено: замедление в 2 раза (Out of memory: нужно 3 МБ памяти, а "
            "свободно только 1 МБ)");
  EXPECT_EQ(Events[2],
            "stop-box Sonoflex: Out of memory.\rНужно 3 МБ памяти, а свободно только 1 МБ.");
  EXPECT_EQ(Main.Sound.Data, Ramp(4000));
  EXPECT_FALSE(Main.CanUndo());
}

TEST(ErrorReport, AddsAFullStopAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(ErrorReportText("Stream read error"), "Stream read error.");
  EXPECT_EQ(ErrorReportText("Done."), "Done.");
  EXPECT_EQ(ErrorReportText("(see above)"), "(see above)");  // ')' sorts before '.'
  EXPECT_EQ(ErrorReportText("Version 2"), "Version 2.");
  EXPECT_EQ(ErrorReportText("Нет блока данных"), "Нет блока данных.");
  EXPECT_EQ(ErrorReportText(""), "");
}

TEST_F(Commands, APressInsideARunningCommandStartsNothing) {
  Window.ReadAnswers = {Path("a.wav"), Path("b.wav")};
  Window.WriteAnswers = {Path("out.wav")};
  int Presses = 0;
  Window.OnPump = [&] {
    ++Presses;
    EXPECT_TRUE(Main.Running());
    Main.OpenButtonClick();
    Main.OpenFile(Path("b.wav"));
    Main.SaveButtonClick();
    Main.AboutButtonClick();
    Main.InsideOutButtonClick();
    Main.FastButtonClick();
    Main.SlowButtonClick();
  };
  Main.OpenButtonClick();
  EXPECT_GT(Presses, 0);
  EXPECT_EQ(Window.Log, (TLog{"disabled", "open dialog", "status Открытие исходного файла",
                              "status Исходный файл открыт", "beep", "enabled"}));
  EXPECT_EQ(Main.Sound.Data, Ramp(4000));
  EXPECT_FALSE(fs::exists(Dir / "out.wav"));
  EXPECT_FALSE(Main.Running());
}

// What the standard library throws is not worded for a user: the box says it is our fault,
// naming the file, and never shows the library's text.
TEST_F(Commands, AStandardExceptionIsAnInternalErrorOfTheFile) {
  Window.ReadAnswers = {Path("a.wav")};
  Window.OnPump = [] { throw std::out_of_range("basic_string_view::substr: __pos (which is 8)"); };
  Main.OpenButtonClick();
  EXPECT_EQ(
      Window.Log,
      (TLog{"disabled", "open dialog", "status Открытие исходного файла",
            "status Исходный файл не открыт",
            "stop-box Sonoflex: " + Path("a.wav") + ": внутренняя ошибка программы.", "enabled"}));
}

// Whatever a command throws, and even when the error box itself fails, the program is idle
// again afterwards and the next press runs.
TEST_F(Commands, AnyThrowLeavesTheProgramIdle) {
  Window.ReadAnswers = {Path("a.wav")};
  Window.OnPump = [] { throw 42; };  // no std::exception
  Main.OpenButtonClick();
  EXPECT_EQ(Window.Log, (TLog{"disabled", "open dialog", "status Открытие исходного файла",
                              "status Исходный файл не открыт", "stop-box Sonoflex: Unknown error.",
                              "enabled"}));
  EXPECT_FALSE(Main.Running());

  Window.OnPump = nullptr;
  Window.OnBox = [] { throw std::runtime_error("no room for the box"); };
  Window.ReadAnswers = {Path("bad.wav")};
  Window.Clear();
  EXPECT_THROW(Main.OpenButtonClick(), std::runtime_error);
  EXPECT_FALSE(Main.Running());
  ASSERT_FALSE(Window.Log.empty());
  EXPECT_EQ(Window.Log.back(), "enabled");

  Window.OnBox = nullptr;
  OpenA();
  Main.InsideOutButtonClick();
  EXPECT_EQ(Window.Status, FindOperation("reverse")->Status.Done);
  EXPECT_TRUE(Main.WorkSound.Data.empty());
}

struct TTransformCase {
  const char* Name;
  void (TMain::*Handler)();
  TLog Statuses;
  size_t ResultBytes;  // from a.wav's 4000 bytes (1000 stereo 16-bit frames), factor 4
};

void PrintTo(const TTransformCase& c, std::ostream* os) {
  *os << c.Name;
}

class TransformCommand : public Commands, public testing::WithParamInterface<TTransformCase> {};

TEST_P(TransformCommand, RunsInStagesAndCleansUp) {
  const TTransformCase& c = GetParam();
  OpenA();
  Window.Fast = Window.Slow = 4;
  (Main.*c.Handler)();
  TLog Expected = c.Statuses;
  Expected.push_back("beep");
  EXPECT_EQ(Window.Events(), Expected);
  EXPECT_EQ(Window.Progress.back(), 0);
  EXPECT_EQ(*std::max_element(Window.Progress.begin(), Window.Progress.end()), 100);
  EXPECT_EQ(Main.Sound.Data.size(), c.ResultBytes);
  EXPECT_EQ(Main.Sound.Channels, 2);
  EXPECT_EQ(Main.Sound.BitsPerSample, 16);
  EXPECT_TRUE(Main.WorkSound.Data.empty());
  EXPECT_EQ(Window.Log.front(), "disabled");
  EXPECT_EQ(Window.Log.back(), "enabled");
}

TEST_P(TransformCommand, IsRefusedBeforeAnyOpen) {
  (Main.*GetParam().Handler)();
  EXPECT_EQ(Window.Events(), (TLog{"box Ошибка: Исходный файл не открыт"}));
  EXPECT_EQ(Window.Status, StatusText::NotOpened);
}

TEST_P(TransformCommand, AFormatNeverLoadedStopsItBeforeTheStatusChanges) {
  Window.Status = "Что-то другое";
  Main.SoundOpened = true;
  (Main.*GetParam().Handler)();
  EXPECT_EQ(Window.Events(), (TLog{"stop-box Sonoflex: Invalid floating point operation."}));
  Main.Sound.Data = {1, 2, 3};
  Window.Clear();
  (Main.*GetParam().Handler)();
  EXPECT_EQ(Window.Events(), (TLog{"stop-box Sonoflex: Floating point division by zero."}));
  EXPECT_EQ(Window.Status, "Что-то другое");
  EXPECT_EQ(Main.Sound.Data, (TBytes{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    AllThree, TransformCommand,
    testing::Values(TTransformCase{"reverse",
                                   &TMain::InsideOutButtonClick,
                                   {"status Обращение звучания",
                                    "status Обращение звучания выполнено"},
                                   4000},
                    TTransformCase{"speed_up",
                                   &TMain::FastButtonClick,
                                   {"status Ускорение звучания. 1-й этап из 2-х.",
                                    "status Ускорение звучания. 2-й этап из 2-х.",
                                    "status Ускорение звучания выполнено"},
                                   1000},
                    TTransformCase{"slow_down",
                                   &TMain::SlowButtonClick,
                                   {"status Замедление звучания. 1-й этап из 2-х.",
                                    "status Замедление звучания. 2-й этап из 2-х.",
                                    "status Замедление звучания выполнено"},
                                   16000}),
    [](const auto& i) { return std::string(i.param.Name); });

TEST_F(Commands, TheFactorsAreReadEachTime) {
  OpenA();
  Window.Fast = 2;
  Main.FastButtonClick();
  EXPECT_EQ(Main.Sound.Data.size(), 2000u);
  Window.Slow = 5;
  Main.SlowButtonClick();
  EXPECT_EQ(Main.Sound.Data.size(), 10000u);
}

// The title's mark: the sound differs from the one last opened or saved. Undo and redo that
// come back to the saved sound clear it, as a sound editor's do.
TEST_F(Commands, ModifiedFollowsTheSoundLastOpenedOrSaved) {
  EXPECT_FALSE(Main.Modified());
  OpenA();
  EXPECT_FALSE(Main.Modified());
  Main.InsideOutButtonClick();
  EXPECT_TRUE(Main.Modified());
  Main.UndoButtonClick();
  EXPECT_FALSE(Main.Modified());
  Main.RedoButtonClick();
  EXPECT_TRUE(Main.Modified());

  // A failed save saves nothing: the mark stays.
  fs::create_directory(Dir / "folder.wav");
  Window.WriteAnswers = {Path("folder.wav")};
  Main.SaveButtonClick();
  EXPECT_TRUE(Main.Modified());
  Window.WriteAnswers = {Path("out.wav")};
  Main.SaveButtonClick();
  EXPECT_FALSE(Main.Modified());
  // Back before the save, and forward to it again.
  Main.UndoButtonClick();
  EXPECT_TRUE(Main.Modified());
  Main.RedoButtonClick();
  EXPECT_FALSE(Main.Modified());
  // A step after the saved one, undone: saved again; a new step there: the saved sound can no
  // longer be reached by redo, and the mark stays whatever comes after.
  Main.FastButtonClick();
  EXPECT_TRUE(Main.Modified());
  Main.UndoButtonClick();
  EXPECT_FALSE(Main.Modified());
  Main.UndoButtonClick();
  Main.SlowButtonClick();
  EXPECT_TRUE(Main.Modified());
  Main.UndoButtonClick();
  EXPECT_TRUE(Main.Modified());

  // An open starts anew, and a failed one changes nothing.
  OpenA();
  EXPECT_FALSE(Main.Modified());
  Main.Selection = TPassage{10, 20};
  Main.InsideOutButtonClick();
  EXPECT_TRUE(Main.Modified());
  Window.ReadAnswers = {Path("missing.wav")};
  Main.OpenButtonClick();
  EXPECT_TRUE(Main.Modified());
  OpenA();
  EXPECT_EQ(Main.Selection, std::nullopt);
}

// Undo and redo name the step they take back or do again, in the status and in the tooltips'
// texts: every row's phrase, with its factor where it has one.
TEST_F(Commands, UndoAndRedoNameTheirStep) {
  OpenA();
  EXPECT_EQ(Main.UndoText(), "");
  EXPECT_EQ(Main.RedoText(), "");
  Window.Slow = 3;
  Main.SlowButtonClick();
  EXPECT_EQ(Main.UndoText(), "Отменить: замедление в 3 раза");
  Window.Fast = 5;
  Main.FastButtonClick();
  EXPECT_EQ(Main.UndoText(), "Отменить: ускорение в 5 раз");
  Main.InsideOutButtonClick();
  Window.Clear();
  Main.UndoButtonClick();
  EXPECT_EQ(Window.Events(),
            (TLog{"status Отмена: обращение", "status Отменено: обращение", "beep"}));
  EXPECT_EQ(Main.RedoText(), "Вернуть: обращение");
  EXPECT_EQ(Main.UndoText(), "Отменить: ускорение в 5 раз");
  Window.Clear();
  Main.RedoButtonClick();
  EXPECT_EQ(Window.Events(),
            (TLog{"status Возврат: обращение", "status Возвращено: обращение", "beep"}));
  EXPECT_EQ(Main.RedoText(), "");
  // The phrase is in the window's language (the fake window leaves the frame Russian).
  Window.Lang = TLanguage::English;
  Main.UndoButtonClick();
  Main.UndoButtonClick();
  EXPECT_EQ(Main.UndoText(), "Отменить: slow-down 3 times");
  EXPECT_EQ(Main.RedoText(), "Вернуть: speed-up 5 times");

  // Every row names its step in both languages, its factor included.
  for (const TOperationInfo* Operation : Operations()) {
    for (const TLanguage Lang : {TLanguage::Russian, TLanguage::English}) {
      OpenA();
      Window.Lang = Lang;
      const int K = Operation->TakesFactor() ? static_cast<int>(Operation->Factor.Max) : 0;
      Window.Fast = Window.Slow = K;
      Main.OperationClick(*Operation);
      const std::string Text = Main.UndoText();
      ASSERT_TRUE(Text.starts_with("Отменить: ")) << Text;
      EXPECT_GT(Text.size(), std::string("Отменить: ").size()) << Operation->Word;
      EXPECT_EQ(Text.find("%1"), std::string::npos) << Text;
      EXPECT_EQ(Text.find("%2"), std::string::npos) << Text;
      if (K) {
        // The factor as a number of its own: "3 раза", "(полутонов: 12)".
        const std::string Number = std::to_string(K);
        const size_t At = Text.find(Number);
        ASSERT_NE(At, std::string::npos) << Text;
        EXPECT_TRUE(At + Number.size() == Text.size() || !std::isdigit(Text[At + Number.size()]))
            << Text;
      }
    }
  }
}

// A stop (Escape, the stop button) during any command leaves the sound, its selection and its
// history exactly as they were, says so on the status line, and shows no box. Each command is
// stopped at its 30th pump, partway through its work.
struct TStopCase {
  const char* Name;
  std::function<void(TMain&, TFakeWindow&)> Before;  // after a.wav is open
  void (TMain::*Command)();
  const char* Status;  // what the status line then says
};

void PrintTo(const TStopCase& c, std::ostream* os) {
  *os << c.Name;
}

class StoppedCommand : public Commands, public testing::WithParamInterface<TStopCase> {};

TEST_P(StoppedCommand, LeavesEverythingAsItWas) {
  const TStopCase& c = GetParam();
  WriteFile(Dir / "c.wav", Riff({Fmt(1, 1, 8000, 16), Data(Ramp(40000))}));
  OpenA();
  c.Before(Main, Window);
  Window.ReadAnswers = {Path("c.wav")};
  Window.WriteAnswers = {Path("out.wav")};
  const TSoundData Sound = Main.Sound;
  const auto Selection = Main.Selection;
  const size_t Steps = Main.History.UndoSteps();
  const std::string Undo = Main.UndoText(), Redo = Main.RedoText();
  const bool Modified = Main.Modified();
  Window.Clear();
  int Pumps = 0;
  Window.OnPump = [&] {
    if (++Pumps == 30) Main.StopCommand();
  };
  (Main.*c.Command)();
  Window.OnPump = nullptr;
  ASSERT_GE(Pumps, 30) << "the command ended before it could be stopped";
  EXPECT_EQ(Window.Status, c.Status);
  for (const std::string& Event : Window.Log) EXPECT_FALSE(Event.starts_with("stop-box")) << Event;
  EXPECT_EQ(Window.Progress.back(), 0);
  EXPECT_FALSE(Main.Running());
  EXPECT_TRUE(Main.LastStopped());
  EXPECT_EQ(Main.Sound.Data, Sound.Data);
  EXPECT_EQ(Main.Sound.Format(), Sound.Format());
  EXPECT_EQ(Main.Selection, Selection);
  EXPECT_EQ(Main.History.UndoSteps(), Steps);
  EXPECT_EQ(Main.UndoText(), Undo);
  EXPECT_EQ(Main.RedoText(), Redo);
  EXPECT_EQ(Main.Modified(), Modified);
  EXPECT_FALSE(fs::exists(Dir / "out.wav"));
  EXPECT_EQ(Main.SoundFile, Path("a.wav"));
  // The history still takes every step back to the opened sound.
  while (Main.CanUndo()) Main.UndoButtonClick();
  EXPECT_EQ(Main.Sound.Data, Ramp(4000));
  // And the next command runs to its end.
  Main.InsideOutButtonClick();
  EXPECT_FALSE(Main.LastStopped());
  EXPECT_EQ(Window.Status, "Обращение звучания выполнено");
}

// a.wav slowed down 5 times: 5,000 frames, long enough for many pumps.
void Slowed(TMain& Main, TFakeWindow& Window) {
  Window.Slow = 5;
  Main.SlowButtonClick();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StoppedCommand,
    testing::Values(
        TStopCase{"ReverseInPlace", Slowed, &TMain::InsideOutButtonClick, "Остановлено: обращение"},
        TStopCase{"ReverseOfAPassage",
                  [](TMain& Main, TFakeWindow& Window) {
                    Slowed(Main, Window);
                    Main.Selection = TPassage{100, 4000};
                  },
                  &TMain::InsideOutButtonClick, "Остановлено: обращение"},
        TStopCase{"SlowDown", Slowed, &TMain::SlowButtonClick, "Остановлено: замедление в 5 раз"},
        TStopCase{"SpeedUp",
                  [](TMain& Main, TFakeWindow& Window) {
                    Slowed(Main, Window);
                    Window.Fast = 2;
                  },
                  &TMain::FastButtonClick, "Остановлено: ускорение в 2 раза"},
        TStopCase{"UndoByTheInverse", Slowed, &TMain::UndoButtonClick,
                  "Остановлено: отмена шага «замедление в 5 раз»"},
        TStopCase{"Redo",
                  [](TMain& Main, TFakeWindow& Window) {
                    Slowed(Main, Window);
                    Main.UndoButtonClick();
                  },
                  &TMain::RedoButtonClick, "Остановлено: возврат шага «замедление в 5 раз»"},
        TStopCase{"Save", Slowed, &TMain::SaveButtonClick,
                  "Остановлено: сохранение в файл out.wav"},
        TStopCase{"Open", Slowed, &TMain::OpenButtonClick, "Остановлено: открытие файла c.wav"}),
    [](const testing::TestParamInfo<TStopCase>& Info) { return Info.param.Name; });

}  // namespace
