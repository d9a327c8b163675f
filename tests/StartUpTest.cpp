#include <gtest/gtest.h>

#include "app/StartUp.h"
#include "sonoflex/Version.h"
#include "tests/Subprocess.h"
#include "tests/WaveBuilder.h"

using namespace wave_builder;

namespace {

TStartUp Parse(QStringList Args) {
  Args.prepend("sonoflex");
  return ParseStartUp(Args);
}

TEST(StartUp, OpensTheFileItNames) {
  struct TCase {
    QStringList Args;
    std::optional<QString> File;
  };
  for (const TCase& c : std::vector<TCase>{
           {{}, std::nullopt},
           {{"song.wav"}, "song.wav"},
           {{"/music/Звук 1.wav"}, "/music/Звук 1.wav"},
           // Qt's own options are QApplication's, whatever their spelling.
           {{"-platform", "offscreen", "song.wav"}, "song.wav"},
           {{"-style=fusion", "-reverse", "song.wav"}, "song.wav"},
           {{"--", "-odd.wav"}, "-odd.wav"},
       }) {
    const TStartUp s = Parse(c.Args);
    EXPECT_FALSE(s.ExitCode) << c.Args.join(' ').toStdString();
    EXPECT_EQ(s.File, c.File) << c.Args.join(' ').toStdString();
    EXPECT_TRUE(s.Out.isEmpty() && s.Err.isEmpty());
  }
}

TEST(StartUp, HelpAndVersionEndAtOnce) {
  for (const char* Option : {"--help", "-h"}) {
    const TStartUp s = Parse({Option, "song.wav"});
    EXPECT_EQ(s.ExitCode, 0);
    EXPECT_TRUE(s.Out.startsWith("Usage: sonoflex [FILE]\n"));
    EXPECT_TRUE(s.Out.contains("--version"));
    EXPECT_EQ(s.Err, "");
    EXPECT_FALSE(s.File);
  }
  const TStartUp s = Parse({"--version"});
  EXPECT_EQ(s.ExitCode, 0);
  EXPECT_EQ(s.Out, "sonoflex " SONOFLEX_VERSION "\n");
  EXPECT_EQ(s.Err, "");
}

TEST(StartUp, AWrongCommandLineGetsAShortUsage) {
  for (const QStringList& Args : {QStringList{"--frobnicate"},
                                  {"-x", "song.wav"},
                                  {"song.wav", "other.wav"},
                                  {"-platform"}}) {
    const TStartUp s = Parse(Args);
    EXPECT_EQ(s.ExitCode, 2) << Args.join(' ').toStdString();
    EXPECT_EQ(s.Out, "");
    EXPECT_TRUE(s.Err.startsWith("sonoflex: ")) << s.Err.toStdString();
    EXPECT_TRUE(s.Err.contains("Usage: sonoflex [FILE]"));
    EXPECT_TRUE(s.Err.contains("sonoflex --help"));
    EXPECT_LT(s.Err.count('\n'), 5);
  }
}

// The program itself, with no display to connect to: had it created its application object,
// it would abort instead.
TEST(StartUp, TheProgramAnswersWithoutAWindow) {
  TTempDir Dir;
  const auto Run = [&](const std::string& Option) {
    return RunProgram({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
                       "timeout", "60", SONOFLEX_APP, Option},
                      Dir.Path);
  };
  const TRunResult Version = Run("--version");
  EXPECT_EQ(Version.Status, 0) << Version.Err;
  EXPECT_EQ(Version.Out, "sonoflex " SONOFLEX_VERSION "\n");
  const TRunResult Help = Run("--help");
  EXPECT_EQ(Help.Status, 0) << Help.Err;
  EXPECT_EQ(Help.Out, StartUpHelpText);
  const TRunResult Wrong = Run("--frobnicate");
  EXPECT_EQ(Wrong.Status, 2);
  EXPECT_EQ(Wrong.Out, "");
  EXPECT_EQ(Wrong.Err.rfind("sonoflex: Unknown option 'frobnicate'.\nUsage: sonoflex [FILE]\n", 0),
            0u)
      << Wrong.Err;
}

}  // namespace
