#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "app/History.h"
#include "app/Main.h"
#include "sound/Memory.h"
#include "tests/FakeWindow.h"
#include "tests/RecordingSink.h"
#include "tests/SmallDisk.h"
#include "tests/WaveBuilder.h"
#include "transform/Transforms.h"

using namespace wave_builder;
using TLog = std::vector<std::string>;

namespace {

class History : public testing::Test {
 protected:
  // Holds Bytes as an opened sound of Format.
  void Hold(TSoundFormat Format, TSampleBytes Bytes) {
    Main.Sound = {Format, std::move(Bytes)};
    Main.SoundOpened = true;
    Main.History.Clear();
  }
  static TSampleBytes Noise(size_t Size, std::mt19937& Random) {
    TSampleBytes Bytes(Size);
    for (auto& b : Bytes) b = static_cast<uint8_t>(Random());
    return Bytes;
  }

  TFakeWindow Window;
  TMain Main{Window};
};

// Random chains over every width, with and without a trailing partial frame: each undo gives
// back the bytes before its step, each redo those after it, whatever the step was; floats with
// their NaNs and negative zeros too.
TEST_F(History, UndoAndRedoGiveBackEverySoundExactly) {
  std::mt19937 Random(19);
  const TSoundFormat Formats[] = {{1, 8000, 8},
                                  {2, 44100, 16},
                                  {3, 48000, 24},
                                  {1, 96000, 32},
                                  {2, 22050, 12},
                                  {2, 44100, 32, TSampleType::Float},
                                  {1, 48000, 64, TSampleType::Float}};
  for (const TSoundFormat& Format : Formats) {
    for (const size_t Tail : {size_t{0}, Format.FrameBytes() - 1}) {
      SCOPED_TRACE(testing::Message()
                   << Format.Channels << " x " << Format.BitsPerSample << " bits, tail " << Tail);
      Hold(Format, Noise((50 + Random() % 200) * Format.FrameBytes() + Tail, Random));
      std::vector<TSampleBytes> States{Main.Sound.Data};
      for (int Step = 0; Step < 8; ++Step) {
        Window.Fast = Window.Slow = 2 + static_cast<int>(Random() % 4);
        const bool Grows = Main.Sound.Data.size() * 5 > (1u << 20);
        switch (Random() % 3) {
          case 0:
            Main.InsideOutButtonClick();
            break;
          case 1:
            Main.FastButtonClick();
            break;
          default:
            Grows ? Main.FastButtonClick() : Main.SlowButtonClick();
        }
        States.push_back(Main.Sound.Data);
      }
      ASSERT_NE(States.front(), States.back());
      for (size_t i = States.size() - 1; i > 0; --i) {
        ASSERT_TRUE(Main.CanUndo());
        Main.UndoButtonClick();
        ASSERT_EQ(Main.Sound.Data, States[i - 1]) << "undo of step " << i;
        ASSERT_EQ(Main.Sound.Format(), Format);
      }
      EXPECT_FALSE(Main.CanUndo());
      for (size_t i = 1; i < States.size(); ++i) {
        ASSERT_TRUE(Main.CanRedo());
        Main.RedoButtonClick();
        ASSERT_EQ(Main.Sound.Data, States[i]) << "redo of step " << i;
      }
      EXPECT_FALSE(Main.CanRedo());
      // Redone steps are taken back again as well.
      Main.UndoButtonClick();
      Main.UndoButtonClick();
      EXPECT_EQ(Main.Sound.Data, States[States.size() - 3]);
      // A new step: what was taken back cannot be done again.
      Main.InsideOutButtonClick();
      EXPECT_FALSE(Main.CanRedo());
      Main.UndoButtonClick();
      EXPECT_EQ(Main.Sound.Data, States[States.size() - 3]);
    }
  }
}

TEST_F(History, UndoAndRedoSayWhatTheyDidAsTheCommandsDo) {
  Hold({2, 8000, 16}, TSampleBytes(Ramp(4000)));
  // With nothing to take back, nothing happens: no box, no status, no change of the sound.
  Main.UndoButtonClick();
  Main.RedoButtonClick();
  EXPECT_EQ(Window.Log, (TLog{"disabled", "enabled", "disabled", "enabled"}));
  EXPECT_TRUE(Window.SoundLog.empty());

  Window.Slow = 3;
  Main.SlowButtonClick();
  Window.Clear();
  Main.UndoButtonClick();
  EXPECT_EQ(Window.Log, (TLog{"disabled", "status Отмена: замедление в 3 раза",
                              "status Отменено: замедление в 3 раза", "beep", "enabled"}));
  EXPECT_EQ(Window.SoundLog, (TLog{"will change", "changed"}));
  ASSERT_FALSE(Window.Progress.empty());
  EXPECT_EQ(Window.Progress.back(), 0);
  Window.Clear();
  Window.Slow = 5;  // a redo does the step as it was done, whatever the factor shows now
  Main.RedoButtonClick();
  EXPECT_EQ(Window.Log, (TLog{"disabled", "status Возврат: замедление в 3 раза",
                              "status Возвращено: замедление в 3 раза", "beep", "enabled"}));
  EXPECT_EQ(Main.Sound.Data.size(), 4000u * 3);

  // A reverse, done, undone or redone, tells the window so: its picture is the last mirrored.
  Window.Clear();
  Main.InsideOutButtonClick();
  Main.UndoButtonClick();
  Main.RedoButtonClick();
  Main.UndoButtonClick();
  Main.UndoButtonClick();  // the slow-down, which is no reverse
  EXPECT_EQ(Window.SoundLog,
            (TLog{"will change", "reversed", "will change", "reversed", "will change", "reversed",
                  "will change", "reversed", "will change", "changed"}));
}

TEST_F(History, AnOpenClearsItAndASaveKeepsIt) {
  TTempDir Dir;
  WriteFile(Dir.Path / "a.wav", Riff({Fmt(1, 1, 8000, 8), Data(Ramp(100))}));
  Window.ReadAnswers = {(Dir.Path / "a.wav").string()};
  Main.OpenButtonClick();
  Main.InsideOutButtonClick();
  Window.WriteAnswers = {(Dir.Path / "b.wav").string()};
  Main.SaveButtonClick();
  ASSERT_EQ(Window.Status, StatusText::Saved);
  EXPECT_TRUE(Main.CanUndo());
  // A failed open keeps the sound, so its history stays too.
  Window.ReadAnswers = {(Dir.Path / "missing.wav").string()};
  Main.OpenButtonClick();
  EXPECT_TRUE(Main.CanUndo());
  Main.UndoButtonClick();
  EXPECT_TRUE(Main.CanRedo());
  Window.ReadAnswers = {(Dir.Path / "b.wav").string()};
  Main.OpenButtonClick();
  EXPECT_FALSE(Main.CanUndo());
  EXPECT_FALSE(Main.CanRedo());
}

// The unnamed files of this process in Folder: the history's kept sounds.
size_t FilesIn(const std::filesystem::path& Folder) {
  size_t n = 0;
  for (const auto& Fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code Error;
    const auto Target = std::filesystem::read_symlink(Fd.path(), Error).string();
    if (!Error && Target.starts_with(Folder.string() + "/")) ++n;
  }
  return n;
}

// $TMPDIR set to Folder while it lives.
class TTmpDir {
 public:
  explicit TTmpDir(const std::string& Folder) {
    if (const char* Old = std::getenv("TMPDIR")) Before = Old;
    setenv("TMPDIR", Folder.c_str(), 1);
  }
  ~TTmpDir() { Before ? setenv("TMPDIR", Before->c_str(), 1) : unsetenv("TMPDIR"); }

 private:
  std::optional<std::string> Before;
};

// Only a speed-up keeps a sound. Up to the budget (exactly the budget included) the kept
// sounds stay in memory; beyond it the oldest go to unnamed files in $TMPDIR, and whether an
// undo finds its sound still in memory, being written or on disk, it gives back every byte.
// The budget a child process finds inside a memory cgroup of its own, limited to Limit bytes
// (v1 memory.limit_in_bytes or v2 memory.max, made under the test's own); nothing where no such
// cgroup can be made.
std::optional<uint64_t> BudgetUnderLimit(uint64_t Limit) {
  std::ifstream Membership("/proc/self/cgroup");
  std::string Line, V1, V2;
  while (std::getline(Membership, Line)) {
    const size_t a = Line.find(':'), b = Line.find(':', a + 1);
    const std::string Controllers = Line.substr(a + 1, b - a - 1), Path = Line.substr(b + 1);
    if (Controllers == "memory" || Controllers.find("memory,") != std::string::npos ||
        Controllers.ends_with(",memory")) {
      V1 = "/sys/fs/cgroup/memory" + Path;
    }
    if (Line.starts_with("0::")) V2 = "/sys/fs/cgroup" + Path;
  }
  namespace fs = std::filesystem;
  const bool Version1 = !V1.empty() && fs::exists(V1);
  const fs::path Cgroup =
      fs::path(Version1 ? V1 : V2) / ("sonoflex-budget-" + std::to_string(getpid()));
  std::error_code Error;
  if ((!Version1 && V2.empty()) || !fs::create_directory(Cgroup, Error)) return std::nullopt;
  const bool Limited =
      bool(std::ofstream(Cgroup / (Version1 ? "memory.limit_in_bytes" : "memory.max")) << Limit);
  int Pipe[2];
  std::optional<uint64_t> Budget;
  if (Limited && pipe(Pipe) == 0) {
    const pid_t Child = fork();
    if (Child == 0) {
      close(Pipe[0]);
      uint64_t Found = 0;
      if (std::ofstream(Cgroup / "cgroup.procs") << getpid()) Found = THistory::DefaultBudget();
      _exit(write(Pipe[1], &Found, sizeof Found) == sizeof Found ? 0 : 1);
    }
    close(Pipe[1]);
    uint64_t Found = 0;
    if (Child > 0 && read(Pipe[0], &Found, sizeof Found) == sizeof Found && Found != 0) {
      Budget = Found;
    }
    close(Pipe[0]);
    if (Child > 0) waitpid(Child, nullptr, 0);
  }
  fs::remove(Cgroup, Error);
  return Budget;
}

// A quarter of what the program may have, and 2 GiB at most: the machine's memory here, a
// cgroup's smaller limit below.
TEST_F(History, TheBudgetIsAQuarterOfTheMemoryUpTo2GiB) {
  const uint64_t Gib = uint64_t{1} << 30,
                 Machine = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(THistory::DefaultBudget(),
            std::min(2 * Gib, std::min(Machine, MemoryFigures().Total) / 4));
  const std::optional<uint64_t> Budget = BudgetUnderLimit(Gib);
  if (!Budget) GTEST_SKIP() << "no memory cgroup can be made here";
  EXPECT_EQ(*Budget, Gib / 4);
}

TEST_F(History, KeptSoundsBeyondTheBudgetGoToTheDiskAndEveryStepIsUndone) {
  TTempDir Spool;
  const TTmpDir Tmp(Spool.Path.string());
  struct {
    uint64_t Budget, InMemory;
    size_t Spooled;
  } const Rows[] = {{1000, 1000, 0}, {999, 0, 1}};
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Row.Budget);
    Hold({1, 8000, 8}, TSampleBytes(Ramp(1000)));
    Main.History = THistory(Row.Budget, 10);
    Main.FastButtonClick();
    EXPECT_EQ(Window.Status, FindOperation("speed-up")->Status.Done);
    EXPECT_EQ(Main.History.KeptBytes(), Row.InMemory);
    EXPECT_EQ(Main.History.SpooledSteps(), Row.Spooled);
    Main.History.MoveToDisk(Window);
    EXPECT_EQ(FilesIn(Spool.Path), 1u);
    EXPECT_EQ(Main.History.KeptBytes(), 0u);
  }

  std::mt19937 Random(7);
  for (const bool WaitForTheDisk : {false, true}) {
    SCOPED_TRACE(WaitForTheDisk ? "undone from the disk" : "undone at once");
    Hold({2, 8000, 16}, Noise(4000 * 4 + 3, Random));
    Main.History = THistory(1200, 10);
    std::vector<TSampleBytes> States{Main.Sound.Data};
    for (const int K : {2, 3, 2}) {
      Window.Fast = K;
      Main.FastButtonClick();
      States.push_back(Main.Sound.Data);
      Window.Slow = K;
      Main.SlowButtonClick();
      States.push_back(Main.Sound.Data);
    }
    // Each speed-up keeps more than the budget; the slow-downs keep nothing.
    EXPECT_EQ(Main.History.UndoSteps(), 6u);
    EXPECT_EQ(Main.History.SpooledSteps(), 3u);
    if (WaitForTheDisk) {
      Main.History.MoveToDisk(Window);
      EXPECT_EQ(FilesIn(Spool.Path), 3u);
    }
    for (size_t i = States.size() - 1; i > 0; --i) {
      Main.UndoButtonClick();
      ASSERT_TRUE(Window.Status.starts_with("Отменено: ")) << Window.Status;
      ASSERT_EQ(Main.Sound.Data, States[i - 1]) << "undo of step " << i;
    }
    EXPECT_FALSE(Main.CanUndo());
    for (size_t i = 1; i < States.size(); ++i) {
      Main.RedoButtonClick();
      ASSERT_EQ(Main.Sound.Data, States[i]) << "redo of step " << i;
    }
    Main.UndoButtonClick();
    EXPECT_EQ(Main.Sound.Data, States[States.size() - 2]);
  }
  // While the disk is busy with a large sound, the next waits in memory, and an undo takes it
  // from there; the large one is then taken as far as it got, or read back.
  TSampleBytes Bytes = TSampleBytes::Unfilled(size_t{96} << 20);
  for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<uint8_t>(i * 131 ^ i >> 13);
  Hold({1, 8000, 8}, std::move(Bytes));
  Main.History = THistory(1000, 10);
  const TSampleBytes Large = Main.Sound.Data;
  Main.FastButtonClick();
  const TSampleBytes Half = Main.Sound.Data;
  Main.FastButtonClick();
  Main.UndoButtonClick();
  EXPECT_EQ(Main.Sound.Data, Half);
  Main.UndoButtonClick();
  EXPECT_EQ(Main.Sound.Data, Large);

  // The count still has its bound, and a step that goes takes its file with it.
  Main.FastButtonClick();
  Main.History.MoveToDisk(Window);
  ASSERT_GT(FilesIn(Spool.Path), 0u);
  for (int i = 0; i < 12; ++i) Main.InsideOutButtonClick();
  EXPECT_EQ(Main.History.UndoSteps(), 10u);
  EXPECT_EQ(FilesIn(Spool.Path), 0u);
}

// A file system of a given size of the test's own, mounted in a mount namespace of the test
// process's own (as root, or as root of a user namespace), and gone with it.
class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(size_t Bytes) {
    std::filesystem::create_directory(Path);
    Refusal = small_disk::MountSmallDisk(Path, Bytes);
  }
  ~TSmallFileSystem() {
    if (Refusal.empty()) umount2(Path.c_str(), MNT_DETACH);
  }
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  TTempDir Dir;
  const std::filesystem::path Path = Dir / "fs";
  std::string Refusal;  // why it is not mounted; empty once it is
};

// A kept sound the disk has no room for is lost, with its step and every one before it, and
// the status and Undo's tooltip say why; the command itself is done, and later steps are kept
// again once there is room.
TEST_F(History, AKeptSoundWithNoRoomOnTheDiskIsLostAndTheWindowSaysWhy) {
  TSmallFileSystem Disk(128 * 1024);
  // Only where the system has no disk of the test's own to give is the test skipped.
  if (Disk.Refusal.starts_with(small_disk::Unavailable)) GTEST_SKIP() << Disk.Refusal;
  ASSERT_EQ(Disk.Refusal, "");
  const TTmpDir Tmp(Disk.Path.string());
  std::mt19937 Random(3);
  Hold({1, 8000, 8}, Noise(60000, Random));
  Main.History = THistory(1000, 100);
  Main.InsideOutButtonClick();
  Main.FastButtonClick();  // 60000 bytes to the disk, 15 of its 32 pages
  Main.FastButtonClick();  // 30000 more
  EXPECT_EQ(Window.Status, FindOperation("speed-up")->Status.Done);
  EXPECT_EQ(Main.History.SpooledSteps(), 2u);
  EXPECT_EQ(Main.UndoNote(), "");
  Window.Slow = 5;
  Main.SlowButtonClick();  // keeps nothing
  Main.History.MoveToDisk(Window);
  const TSampleBytes Slowed = Main.Sound.Data;

  Main.FastButtonClick();  // 75000 bytes, for 9 free pages
  const std::string Note = "Отменить можно не всё: звуку для отмены не хватило места в " +
                           Disk.Path.string() + " (На устройстве не осталось свободного места)";
  EXPECT_EQ(Window.Status, std::string(FindOperation("speed-up")->Status.Done) + ". " + Note);
  EXPECT_EQ(Main.UndoNote(), Note);
  EXPECT_EQ(Main.Sound.Data.size(), Slowed.size() / 2);
  EXPECT_FALSE(Main.CanUndo());
  EXPECT_EQ(FilesIn(Disk.Path), 0u);  // the lost steps' files are gone, and their room free

  const TSampleBytes Before = Main.Sound.Data;
  Main.FastButtonClick();
  EXPECT_EQ(Window.Status, FindOperation("speed-up")->Status.Done);
  EXPECT_EQ(Main.History.UndoSteps(), 1u);
  EXPECT_EQ(Main.History.SpooledSteps(), 1u);
  Main.UndoButtonClick();
  EXPECT_EQ(Main.Sound.Data, Before);
  EXPECT_EQ(Main.UndoNote(), Note);  // what was lost stays lost
  Main.History.Clear();              // as an open does
  EXPECT_EQ(Main.UndoNote(), "");

  // In English the note is the window's translation; the reason is the system's.
  Window.Lang = TLanguage::English;
  Hold({1, 8000, 8}, Noise(200000, Random));
  Main.History = THistory(1000, 100);
  Main.FastButtonClick();
  EXPECT_TRUE(Window.Status.ends_with("(No space left on device)")) << Window.Status;
}

}  // namespace

namespace {

// ---- A selected passage: every row changes its frames only, and is taken back exactly.

struct TPassageCase {
  TSoundFormat Format;
  size_t Tail;  // bytes of a partial frame after the last whole one
};

class PassageCommand : public History, public testing::WithParamInterface<TPassageCase> {
 protected:
  // Operation's factor for these tests: one inside its range.
  static TFactor FactorOf(const TOperationInfo& Operation) {
    return Operation.TakesFactor() ? TFactor(std::min(3.0, Operation.Factor.Max)) : TFactor(0);
  }
  // The whole-sound transform of Bytes, as a sound of their own.
  static TSampleBytes Transformed(const TOperationInfo& Operation, TSoundFormat Format,
                                  TSampleBytes Bytes) {
    TRecordingSink Quiet;
    TSoundData Part(Format, std::move(Bytes));
    if (Operation.InPlace) {
      Operation.InPlace(Part, FactorOf(Operation), Quiet);
      return Part.Data;
    }
    return Operation.Build(Part, FactorOf(Operation), Quiet, 0).Data;
  }
  void SetFactor(const TOperationInfo& Operation) {
    Window.Fast = Window.Slow = static_cast<int>(FactorOf(Operation).Value);
  }
};

TEST_P(PassageCommand, EveryRowChangesOnlyThePassageAndUndoGivesItBack) {
  const auto [Format, Tail] = GetParam();
  const size_t Size = Format.FrameBytes();
  std::mt19937 Random(Format.Channels * 100 + Format.BitsPerSample);
  for (const TOperationInfo* Operation : Operations()) {
    SCOPED_TRACE(std::string(Operation->Word));
    SetFactor(*Operation);
    Hold(Format, Noise(300 * Size + Tail, Random));
    const TSampleBytes Before = Main.Sound.Data;
    const TPassage Passage{40, 117};
    Main.Selection = Passage;
    Main.OperationClick(*Operation);
    ASSERT_EQ(Window.Status, Window.Translated(Operation->Status.Done));

    const TSampleBytes Changed = Transformed(
        *Operation, Format, TSampleBytes(Before.begin() + 40 * Size, Before.begin() + 157 * Size));
    const TSampleBytes& After = Main.Sound.Data;
    const size_t Made = Changed.size();
    ASSERT_EQ(After.size(), Before.size() - 117 * Size + Made);
    // The frames before and after, and the partial frame at the end, byte for byte.
    EXPECT_TRUE(std::equal(Before.begin(), Before.begin() + 40 * Size, After.begin()));
    EXPECT_TRUE(
        std::equal(After.begin() + 40 * Size, After.begin() + 40 * Size + Made, Changed.begin()));
    EXPECT_TRUE(std::equal(Before.begin() + 157 * Size, Before.end(),
                           After.begin() + 40 * Size + Made, After.end()));
    // The selection covers the changed passage; nothing is kept that its row can give back.
    const std::optional<TPassage> Selected =
        Made == 0 ? std::nullopt : std::optional<TPassage>(TPassage{40, Made / Size});
    EXPECT_EQ(Main.Selection, Selected);
    EXPECT_EQ(Main.History.KeptBytes(), Operation->Undo == TUndoRule::KeepsInput ? 117 * Size : 0);

    Main.Selection = TPassage{0, 1};  // moved meanwhile: undo puts it back as it was
    const TSampleBytes Done = After;
    Main.UndoButtonClick();
    EXPECT_EQ(Main.Sound.Data, Before);
    EXPECT_EQ(Main.Selection, Passage);
    Main.RedoButtonClick();
    EXPECT_EQ(Main.Sound.Data, Done);
    EXPECT_EQ(Main.Selection, Selected);
  }
}

// A selection reaching past the end is clamped there; one that is empty, or begins at or past
// the end, is none: the command works on the whole sound.
TEST_P(PassageCommand, ASelectionIsClampedToTheSoundAndAnEmptyOneIsNone) {
  const auto [Format, Tail] = GetParam();
  const size_t Size = Format.FrameBytes();
  std::mt19937 Random(5);
  const TOperationInfo& Reverse = *FindOperation("reverse");
  Hold(Format, Noise(50 * Size + Tail, Random));
  const TSampleBytes Before = Main.Sound.Data;
  Main.Selection = TPassage{45, 1000};
  Main.OperationClick(Reverse);
  EXPECT_EQ(Main.Selection, (TPassage{45, 5}));
  EXPECT_EQ(
      TSampleBytes(Main.Sound.Data.begin() + 45 * Size, Main.Sound.Data.end() - Tail),
      Transformed(Reverse, Format, TSampleBytes(Before.begin() + 45 * Size, Before.end() - Tail)));
  Main.UndoButtonClick();
  EXPECT_EQ(Main.Selection, (TPassage{45, 5}));

  TSoundData Whole(Format, Before);
  TRecordingSink Quiet;
  ::Reverse(Whole, Quiet);
  for (const TPassage Empty : {TPassage{10, 0}, TPassage{50, 3}, TPassage{70, 3}}) {
    Hold(Format, Before);
    Main.Selection = Empty;
    Main.OperationClick(Reverse);
    EXPECT_EQ(Main.Sound.Data, Whole.Data) << Empty.First << "+" << Empty.Count;
    EXPECT_EQ(Main.Selection, std::nullopt);
    Main.UndoButtonClick();
    EXPECT_EQ(Main.Sound.Data, Before);
    EXPECT_EQ(Main.Selection, std::nullopt);
  }
}

// Passage steps and whole-sound steps mixed, the selection moving between them: each undo gives
// back the sound and the selection before its step, each redo those after it.
TEST_P(PassageCommand, MixedStepsAreTakenBackExactly) {
  const auto [Format, Tail] = GetParam();
  const size_t Size = Format.FrameBytes();
  std::mt19937 Random(23);
  Hold(Format, Noise(400 * Size + Tail, Random));
  struct TState {
    TSampleBytes Sound;
    std::optional<TPassage> Selection;
  };
  std::vector<TState> Before, After;
  const auto Rows = Operations();
  for (int Step = 0; Step < 10; ++Step) {
    const TOperationInfo& Operation = *Rows[Random() % Rows.size()];
    SetFactor(Operation);
    const uint64_t F = Main.Sound.Data.size() / Size;
    if (Main.Sound.Data.size() > 20000 && Operation.Undo != TUndoRule::KeepsInput) continue;
    if (Random() % 3 == 0) {
      Main.Selection.reset();
    } else {
      const uint64_t First = Random() % (F + 1);
      Main.Selection = TPassage{First, 1 + Random() % (F - First + 5)};
    }
    Before.push_back({Main.Sound.Data, Main.Selection});
    Main.OperationClick(Operation);
    After.push_back({Main.Sound.Data, Main.Selection});
  }
  for (size_t i = Before.size(); i-- > 0;) {
    Main.UndoButtonClick();
    ASSERT_EQ(Main.Sound.Data, Before[i].Sound) << "undo of step " << i;
    // An empty or clamped-away selection was none.
    if (Main.Selection) {
      ASSERT_TRUE(Before[i].Selection);
      EXPECT_EQ(Main.Selection->First, Before[i].Selection->First);
    }
  }
  for (size_t i = 0; i < After.size(); ++i) {
    Main.RedoButtonClick();
    ASSERT_EQ(Main.Sound.Data, After[i].Sound) << "redo of step " << i;
    EXPECT_EQ(Main.Selection, After[i].Selection);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PassageCommand,
                         testing::Values(TPassageCase{{1, 8000, 8}, 0},
                                         TPassageCase{{2, 44100, 16}, 3},
                                         TPassageCase{{3, 48000, 24}, 0},
                                         TPassageCase{{1, 96000, 32}, 2},
                                         TPassageCase{{2, 22050, 12}, 1}),
                         [](const auto& i) {
                           const TSoundFormat& f = i.param.Format;
                           return std::to_string(f.Channels) + "x" +
                                  std::to_string(f.BitsPerSample) + "_tail" +
                                  std::to_string(i.param.Tail);
                         });

}  // namespace
