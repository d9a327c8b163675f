// Run by MemoryLimitTest.sh inside a memory cgroup of its own, whose limit it names in
// SONOFLEX_MEMORY_LIMIT, on the sound it names in SONOFLEX_MEMORY_SOUND: the commands as the
// window runs them, on a machine that has less memory than a command's result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/Main.h"
#include "sound/Memory.h"
#include "sound/Passage.h"
#include "tests/FakeWindow.h"

namespace {

uint64_t Hash(const TSampleBytes& Bytes) {
  uint64_t h = 14695981039346656037u;
  for (const uint8_t b : Bytes) h = (h ^ b) * 1099511628211u;
  return h;
}

TEST(UnderAMemoryLimit, ACommandLargerThanMemoryIsRefusedAndTheSoundAndItsHistoryKept) {
  const char* Limit = std::getenv("SONOFLEX_MEMORY_LIMIT");
  const char* Sound = std::getenv("SONOFLEX_MEMORY_SOUND");
  if (!Limit || !Sound) GTEST_SKIP() << "MemoryLimitTest.sh runs this inside a memory cgroup";
  EXPECT_EQ(MemoryFigures().Total, std::stoull(Limit));

  TFakeWindow Window;
  TMain Main{Window};
  Main.OpenFile(Sound);
  ASSERT_EQ(Window.Status, StatusText::Opened);
  const uint64_t Opened = Hash(Main.Sound.Data), Size = Main.Sound.Data.size();

  // Five times a quarter of the memory: refused, with both figures, before anything changes.
  Window.Clear();
  Window.Slow = 5;
  Main.SlowButtonClick();
  const std::string Box = "stop-box Sonoflex: Out of memory.\rНужно " +
                          std::to_string(Size * 5 >> 20) + " МБ памяти, а свободно только ";
  // The command's first status, then what was not done, then the box.
  ASSERT_EQ(Window.Events().size(), 3u) << testing::PrintToString(Window.Events());
  EXPECT_TRUE(Window.Status.starts_with("Не выполнено: замедление в 5 раз (")) << Window.Status;
  EXPECT_TRUE(Window.Events()[2].starts_with(Box)) << Window.Events()[2];
  EXPECT_EQ(Hash(Main.Sound.Data), Opened);

  // What fits still runs: a speed-up keeps the sound in the history (its whole budget).
  Window.Fast = 2;
  Main.FastButtonClick();
  ASSERT_EQ(Window.Status, FindOperation("speed-up")->Status.Done);
  EXPECT_EQ(Main.History.KeptBytes(), Size);
  const uint64_t Fast = Hash(Main.Sound.Data);
  // A slow-down that fits only once the history's sound has gone to the disk.
  Main.SlowButtonClick();
  ASSERT_EQ(Window.Status, FindOperation("slow-down")->Status.Done)
      << testing::PrintToString(Window.Events());
  EXPECT_EQ(Main.Sound.Data.size(), Size / 2 * 5);
  EXPECT_EQ(Main.History.KeptBytes(), 0u);

  Main.UndoButtonClick();
  EXPECT_EQ(Hash(Main.Sound.Data), Fast);
  Main.UndoButtonClick();
  ASSERT_EQ(Window.Status, "Отменено: ускорение в 2 раза");
  EXPECT_EQ(Hash(Main.Sound.Data), Opened);
}

// A passage whose length changes takes its copy, its result and the sound made anew: with the
// history's sound in memory that does not fit, so it goes to the disk first.
TEST(UnderAMemoryLimit, APassageThatChangesLengthCountsTheSoundMadeAnew) {
  const char* Sound = std::getenv("SONOFLEX_MEMORY_SOUND");
  if (!Sound) GTEST_SKIP() << "MemoryLimitTest.sh runs this inside a memory cgroup";
  TFakeWindow Window;
  TMain Main{Window};
  Main.OpenFile(Sound);
  ASSERT_EQ(Window.Status, StatusText::Opened);
  const uint64_t Size = Main.Sound.Data.size();  // a quarter of the limit, a byte a frame
  Window.Fast = 2;
  Main.FastButtonClick();
  ASSERT_EQ(Main.History.KeptBytes(), Size);
  // 24 MiB slowed down 5 times: 24 + 120 + the sound anew (an eighth of the limit + 96), 304 MiB
  // beside the history's 128, in 512. Counting the copy and the result alone (144) it would
  // seem to fit, and the history would stay.
  const uint64_t Passage = uint64_t{24} << 20;
  Main.Selection = TPassage{0, Passage};
  Window.Slow = 5;
  Main.SlowButtonClick();
  ASSERT_EQ(Window.Status, FindOperation("slow-down")->Status.Done)
      << testing::PrintToString(Window.Events());
  EXPECT_EQ(Main.Sound.Data.size(), Size / 2 + 4 * Passage);
  EXPECT_EQ(Main.History.KeptBytes(), 0u);
}

}  // namespace
