#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include "app/StartUp.h"
#include "sonoflex/Version.h"
#include "tests/Subprocess.h"
#include "tests/WaveBuilder.h"
#include "wave/FileUtils.h"
#include "wave/SoundFiles.h"

using namespace wave_builder;

namespace {

QStringList WithName(QStringList Args) {
  Args.prepend("sonoflex");
  return Args;
}

// The arguments as QApplication leaves them, its own options taken out.
TStartUp Parse(const QStringList& Args) {
  return ParseStartUp(WithName(Args));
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
           {{"--", "-odd.wav"}, "-odd.wav"},
           // What file managers hand over in place of a path.
           {{"file:///music/%D0%97%D0%B2%D1%83%D0%BA%201.wav"}, "/music/Звук 1.wav"},
           {{"file:///music/Звук 1.wav"}, "/music/Звук 1.wav"},
           {{"file://localhost/music/a%23b.wav"}, "/music/a#b.wav"},
           {{"filename.wav"}, "filename.wav"},
       }) {
    const TStartUp s = Parse(c.Args);
    EXPECT_FALSE(s.ExitCode) << c.Args.join(' ').toStdString() << ": " << s.Err.toStdString();
    EXPECT_EQ(s.File, c.File) << c.Args.join(' ').toStdString();
    EXPECT_TRUE(s.Out.isEmpty() && s.Err.isEmpty());
  }
}

TEST(StartUp, HelpAndVersionEndAtOnceWhateverQtsOptions) {
  for (const QStringList& Args : {QStringList{"--help"},
                                  {"-h", "song.wav"},
                                  {"-platform", "offscreen", "--help"},
                                  {"-nograb", "-help"}}) {
    const std::optional<TStartUp> s = AnswerWithoutWindow(WithName(Args));
    ASSERT_TRUE(s) << Args.join(' ').toStdString();
    EXPECT_EQ(s->ExitCode, 0);
    EXPECT_EQ(s->Out, StartUpHelpText);
    EXPECT_EQ(s->Err, "");
    EXPECT_FALSE(s->File);
  }
  const std::optional<TStartUp> s = AnswerWithoutWindow(WithName({"-style=fusion", "--version"}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ExitCode, 0);
  EXPECT_EQ(s->Out, "sonoflex " SONOFLEX_VERSION "\n");
  EXPECT_EQ(s->Err, "");
  // Anything else waits for Qt, which knows its own options.
  for (const QStringList& Args : {QStringList{}, {"song.wav"}, {"-nograb"}, {"--frobnicate"}})
    EXPECT_FALSE(AnswerWithoutWindow(WithName(Args))) << Args.join(' ').toStdString();
}

// The help says what the window reads and writes: every type it saves, no longer WAVE alone.
TEST(StartUp, TheHelpNamesEveryTypeTheWindowSaves) {
  const std::string Help = StartUpHelpText;
  for (const TFileTypeInfo& Type : FileTypes()) {
    EXPECT_NE(Help.find(Type.Label), std::string::npos) << Type.Label;
  }
  EXPECT_EQ(Help.find("PCM WAVE"), std::string::npos);
}

TEST(StartUp, AWrongCommandLineGetsAShortUsage) {
  for (const QStringList& Args : {QStringList{"--frobnicate"},
                                  {"-x", "song.wav"},
                                  {"song.wav", "other.wav"},
                                  {"file://server/share/song.wav"},
                                  {"file://"}}) {
    const TStartUp s = Parse(Args);
    EXPECT_EQ(s.ExitCode, 2) << Args.join(' ').toStdString();
    EXPECT_EQ(s.Out, "");
    EXPECT_TRUE(s.Err.startsWith("sonoflex: ")) << s.Err.toStdString();
    EXPECT_TRUE(s.Err.contains("Usage: sonoflex [FILE]"));
    EXPECT_TRUE(s.Err.contains("sonoflex --help"));
    EXPECT_LT(s.Err.count('\n'), 5);
  }
}

TRunResult RunWithout(const std::vector<std::string>& Env, const std::vector<std::string>& Args,
                      const TTempDir& Dir) {
  std::vector<std::string> Command{
      "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"};
  Command.insert(Command.end(), Env.begin(), Env.end());
  Command.insert(Command.end(), {"timeout", "60", SONOFLEX_APP});
  Command.insert(Command.end(), Args.begin(), Args.end());
  return RunProgram(Command, Dir.Path);
}

// The program itself, with no display to connect to: had it created its application object
// first, it would abort instead.
TEST(StartUp, TheProgramAnswersWithoutADisplay) {
  TTempDir Dir;
  const TRunResult Version = RunWithout({}, {"-platform", "xcb", "--version"}, Dir);
  EXPECT_EQ(Version.Status, 0) << Version.Err;
  EXPECT_EQ(Version.Out, "sonoflex " SONOFLEX_VERSION "\n");
  const TRunResult Help = RunWithout({}, {"--help"}, Dir);
  EXPECT_EQ(Help.Status, 0) << Help.Err;
  EXPECT_EQ(Help.Out, StartUpHelpText);
}

// The window without a display says so in plain words and names the batch program, in place
// of Qt's advice to reinstall.
TEST(StartUp, WithoutADisplayTheWindowSaysSoPlainly) {
  TTempDir Dir;
  const TRunResult None = RunWithout({}, {"song.wav"}, Dir);
  EXPECT_EQ(None.Status, 1);
  EXPECT_EQ(None.Out, "");
  EXPECT_EQ(None.Err, NoDisplayText("", "", {}).toStdString());
  EXPECT_NE(None.Err.find("neither DISPLAY nor WAYLAND_DISPLAY"), std::string::npos);
  EXPECT_NE(None.Err.find("sonoflex-cli"), std::string::npos);

  // A display that is named but not there: no X server listens on this socket.
  const std::string Socket = (Dir / "no-server").string();
  const TRunResult Gone = RunWithout({"DISPLAY=unix:" + Socket}, {}, Dir);
  EXPECT_EQ(Gone.Status, 1);
  EXPECT_EQ(Gone.Err.rfind("sonoflex: the window needs a display, and the one set (DISPLAY=unix:" +
                               Socket + ") cannot be opened.\n",
                           0),
            0u)
      << Gone.Err;
  EXPECT_NE(Gone.Err.find("sonoflex-cli"), std::string::npos);
  for (const char* QtWords : {"Reinstalling", "platform plugin", "Aborted"})
    EXPECT_EQ(Gone.Err.find(QtWords), std::string::npos) << Gone.Err;
}

// An X server of the test's own, on a display number it picks itself.
class TXvfb {
 public:
  TXvfb() {
    int Pipe[2];
    if (pipe(Pipe) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      close(Pipe[0]);
      const int Null = open("/dev/null", O_WRONLY);
      dup2(Null, 2);
      const std::string Fd = std::to_string(Pipe[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "640x480x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(Pipe[1]);
    // The server writes its number and then the newline, each on its own: the pipe stays open
    // until the newline has come, since a write into a closed pipe ends the server.
    std::string Line;
    for (char c; Line.size() < 16 && read(Pipe[0], &c, 1) == 1 && c != '\n';) Line += c;
    close(Pipe[0]);
    if (Line.empty()) return;
    const std::string Number = Line;
    // Named once it listens; its socket is waited for all the same, for a loaded machine.
    const std::string Socket = "/tmp/.X11-unix/X" + Number;
    for (int Try = 0; Try < 100; ++Try) {
      TDescriptor Probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un Address{};
      Address.sun_family = AF_UNIX;
      std::snprintf(Address.sun_path, sizeof Address.sun_path, "%s", Socket.c_str());
      if (connect(Probe.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0) {
        Display = ":" + Number;
        return;
      }
      usleep(50000);
    }
  }
  ~TXvfb() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  std::string Display;  // empty when the server did not start

 private:
  pid_t Pid = -1;
};

// Qt takes its own options out of the command line, whichever platform plugin reads them: the
// X11 plugin's -nograb and -dograb as well as QApplication's -style and -reverse.
TEST(StartUp, QtsOwnOptionsAreQts) {
  for (const char* Tool : {"Xvfb", "xdotool"}) {
    if (HaveProgram(Tool)) continue;
    if (ToolsRequired()) FAIL() << Tool << " is not installed";
    GTEST_SKIP() << Tool << " is not installed (./scripts/test.sh installs it)";
  }
  TXvfb Server;
  ASSERT_FALSE(Server.Display.empty()) << "Xvfb did not start";
  TTempDir Dir;
  // The program with Args, until it shows its window (then it is stopped, and the status is
  // Shown) or ends by itself. A start takes seconds on a loaded machine: the bound is generous,
  // and an answer ends the wait as soon as it comes.
  constexpr int Shown = 200;
  // clang-format off
  const std::string UntilShown = R"sh("$@" & app=$!
end=$(($(date +%s) + 60))
while kill -0 $app 2>/dev/null; do
  if xdotool search --onlyvisible --pid $app >/dev/null 2>&1; then
    kill $app; wait $app; exit )sh" + std::to_string(Shown) + R"sh(
  fi
  if [ "$(date +%s)" -ge $end ]; then kill $app; wait $app; exit 125; fi
  sleep 0.1
done
wait $app)sh";
  // clang-format on
  const auto Run = [&](const std::vector<std::string>& Args) {
    std::vector<std::string> Command{"env", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"};
    Command.push_back("DISPLAY=" + Server.Display);
    Command.push_back("HOME=" + Dir.Path.string());
    Command.insert(Command.end(), {"sh", "-c", UntilShown, "sh", SONOFLEX_APP});
    Command.insert(Command.end(), Args.begin(), Args.end());
    return RunProgram(Command, Dir.Path);
  };
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{"-nograb", "song.wav"},
        {"-dograb", "-style", "fusion", "-reverse"},
        {"-platform", "xcb", "-title", "Sonoflex", "file:///nowhere/song.wav"}}) {
    const TRunResult r = Run(Args);
    EXPECT_EQ(r.Status, Shown) << Args.front() << ": " << r.Err;
    EXPECT_EQ(r.Err.find("sonoflex:"), std::string::npos) << r.Err;
  }
  const TRunResult Wrong = Run({"-nograb", "--frobnicate"});
  EXPECT_EQ(Wrong.Status, 2);
  EXPECT_NE(Wrong.Err.find("sonoflex: Unknown option 'frobnicate'.\nUsage: sonoflex [FILE]\n"),
            std::string::npos)
      << Wrong.Err;
}

}  // namespace
