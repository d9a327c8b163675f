#include <gtest/gtest.h>

#include <random>

#include "app/Main.h"
#include "tests/FakeWindow.h"
#include "tests/WaveBuilder.h"

using namespace wave_builder;
using TLog = std::vector<std::string>;

namespace {

class History : public testing::Test {
 protected:
  // Holds Bytes as an opened sound of Format.
  void Hold(TSoundFormat Format, TSampleBytes Bytes) {
    Main.Sound = {Format.Channels, Format.SampleRate, Format.BitsPerSample, std::move(Bytes)};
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
// back the bytes before its step, each redo those after it, whatever the step was.
TEST_F(History, UndoAndRedoGiveBackEverySoundExactly) {
  std::mt19937 Random(19);
  const TSoundFormat Formats[] = {
      {1, 8000, 8}, {2, 44100, 16}, {3, 48000, 24}, {1, 96000, 32}, {2, 22050, 12}};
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
  EXPECT_EQ(Window.Log, (TLog{"disabled", "status Отмена последнего действия",
                              "status Действие отменено", "beep", "enabled"}));
  EXPECT_EQ(Window.SoundLog, (TLog{"will change", "changed"}));
  ASSERT_FALSE(Window.Progress.empty());
  EXPECT_EQ(Window.Progress.back(), 0);
  Window.Clear();
  Window.Slow = 5;  // a redo does the step as it was done, whatever the factor shows now
  Main.RedoButtonClick();
  EXPECT_EQ(Window.Log, (TLog{"disabled", "status Возврат отменённого действия",
                              "status Действие возвращено", "beep", "enabled"}));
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

// Only a speed-up keeps a sound; the oldest steps go to keep the budget, and a step that does
// not fit at all still runs.
TEST_F(History, TheOldestStepsGoToKeepTheBudget) {
  Hold({1, 8000, 8}, TSampleBytes(Ramp(1000)));
  Main.History = THistory(1200, 10);
  Window.Fast = 2;
  Main.FastButtonClick();  // keeps 1000
  EXPECT_EQ(Main.History.KeptBytes(), 1000u);
  Main.FastButtonClick();  // keeps 500 more: the first step goes
  EXPECT_EQ(Main.History.UndoSteps(), 1u);
  EXPECT_EQ(Main.History.KeptBytes(), 500u);
  for (int i = 0; i < 12; ++i) Main.InsideOutButtonClick();  // keep nothing, count to 10
  EXPECT_EQ(Main.History.UndoSteps(), 10u);

  Hold({1, 8000, 8}, TSampleBytes(Ramp(2000)));
  Main.InsideOutButtonClick();
  Main.FastButtonClick();  // its 2000 bytes alone exceed the budget
  EXPECT_EQ(Window.Status, FindOperation("speed-up")->Status.Done);
  EXPECT_EQ(Main.Sound.Data.size(), 1000u);
  EXPECT_FALSE(Main.CanUndo());
  EXPECT_EQ(Main.History.KeptBytes(), 0u);
}

}  // namespace
