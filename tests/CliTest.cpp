#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

#include "app/Main.h"
#include "sonoflex/Version.h"
#include "sound/AudioFormat.h"
#include "sound/Memory.h"
#include "tests/FakeWindow.h"
#include "tests/RecordingSink.h"
#include "tests/Subprocess.h"
#include "tests/WaveBuilder.h"
#include "transform/Transforms.h"
#include "wave/PCM_Format.h"

using namespace wave_builder;
namespace fs = std::filesystem;

namespace {

// English unless a test asks otherwise, whatever the machine's locale.
const std::vector<std::string> English{"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8"};

TRunResult Cli(const TTempDir& Dir, std::vector<std::string> Args, TRunOptions Options = {}) {
  Args.insert(Args.begin(), SONOFLEX_CLI);
  Options.Env.insert(Options.Env.begin(), English.begin(), English.end());
  return RunProgram(Args, Dir.Path, Options);
}

const TBytes Samples = Ramp(400);

TEST(Cli, CopiesAWaveFileSilently) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16, 2), Fact(100), ListInfo(), Data(Samples)}));
  const TRunResult r = Cli(Dir, {Dir / "in.wav", Dir / "out.wav"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(ReadFile(Dir / "out.wav"), Riff({Fmt(1, 2, 8000, 16), Data(Samples)}));
}

TEST(Cli, AFailureSaysWhyAndWritesNothing) {
  TTempDir Dir;
  WriteFile(Dir / "ac3.wav", Riff({Fmt(0x2000, 1, 8000, 32), Data(Samples)}));
  WriteFile(Dir / "old.wav", {1, 2, 3});
  for (const char* Out : {"new.wav", "old.wav"}) {
    const TRunResult r = Cli(Dir, {Dir / "ac3.wav", Dir / Out});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("FormatTag = 8192"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  EXPECT_EQ(ReadFile(Dir / "old.wav"), (TBytes{1, 2, 3}));
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"ac3.wav", "old.wav"}));

  const TRunResult Missing = Cli(Dir, {Dir / "missing.wav", Dir / "new.wav"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("Cannot open file"), std::string::npos);
  EXPECT_FALSE(fs::exists(Dir / "new.wav"));
}

// A faulty input is named, and what is wrong with it said as it is: read from a file, from
// standard input redirected from one, or from a pipe (streamed, or spooled for a reverse).
TEST(Cli, AFaultyInputIsNamedWithWhatIsWrong) {
  struct TCase {
    const char* Name;
    TBytes File;
    std::string How;  // "file", "<" or "|"
    std::vector<std::string> Chain;
    std::string Err;  // after "sonoflex-cli: " and the name
  };
  const TBytes Short = Riff({Fmt(1, 1, 8000, 16), Claiming(Data(Ramp(4)), 8)});
  const std::string ClaimsEight =
      ": Stream read error: the \"data\" chunk claims 8 bytes, but the file holds 4 after its "
      "header\n";
  // Offsets count from the file's start: the 44-byte header and the 4 bytes there are.
  const std::string EndsAt48 = ": Stream read error: the file ends early, at offset 48\n";
  for (const TCase& c : {
           TCase{"short data", Short, "file", {"reverse"}, ClaimsEight},
           TCase{"short data", Short, "<", {"reverse"}, ClaimsEight},
           TCase{"short data", Short, "|", {"reverse"}, EndsAt48},
           TCase{"short data", Short, "|", {"speed-up", "2"}, EndsAt48},
           TCase{"a chunk past the end",
                 Riff({Fmt(1, 1, 8000, 16), Claiming({"LIST", {}}, 999)}),
                 "|",
                 {},
                 ": Stream read error: the \"LIST\" chunk claims 999 bytes, but the file holds 0 "
                 "after its header\n"},
           TCase{"no format chunk",
                 Riff({Data(Ramp(4))}),
                 "file",
                 {},
                 ": The WAVE file has no format chunk \"fmt \"\n"},
           TCase{"two format chunks",
                 Riff({Fmt(1, 1, 8000, 16), Fmt(1, 2, 8000, 16), Data(Ramp(4))}),
                 "|",
                 {"reverse"},
                 ": The file has two different format chunks \"fmt \": at offset 12 FormatTag = 1 "
                 "(0x0001), Channels = 1, SampleRate = 8000, BlockAlign = 2, BitsPerSample = 16; "
                 "at offset 36 FormatTag = 1 (0x0001), Channels = 2, SampleRate = 8000, "
                 "BlockAlign = 4, BitsPerSample = 16\n"},
           TCase{"no channel",
                 Riff({Fmt(1, 0, 8000, 16), Data(Ramp(4))}),
                 "file",
                 {},
                 ": Channels = 0: the file has no channel\n"},
       }) {
    TTempDir Dir;
    WriteFile(Dir / "in.wav", c.File);
    const std::string In = Dir / "in.wav", Out = Dir / "out.wav";
    std::string Chain;
    for (const auto& Word : c.Chain) Chain += " " + Word;
    TRunResult r;
    if (c.How == "|") {
      r = RunProgram({"sh", "-c", "cat '" + In + "' | '" SONOFLEX_CLI "' - '" + Out + "'" + Chain},
                     Dir.Path, {.Env = English});
    } else {
      std::vector<std::string> Args{c.How == "file" ? In : "-", Out};
      Args.insert(Args.end(), c.Chain.begin(), c.Chain.end());
      r = Cli(Dir, Args, {.Env = {}, .Input = c.How == "<" ? In : ""});
    }
    const std::string Label = std::string(c.Name) + ", " + c.How + Chain;
    EXPECT_EQ(r.Status, 1) << Label;
    EXPECT_EQ(r.Err, "sonoflex-cli: " + (c.How == "file" ? In : "standard input") + c.Err) << Label;
    EXPECT_FALSE(fs::exists(Out)) << Label;
  }
}

// Odd data is followed by its pad byte wherever the header gives its size; a pipe of unknown
// size runs to its end, where a pad byte would be read as a sample.
TEST(Cli, OddDataIsPaddedWhereTheHeaderGivesItsSize) {
  TTempDir Dir;
  const TBytes Odd = Ramp(5);  // 8-bit mono: five frames
  const TBytes Padded = Riff({Fmt(1, 1, 8000, 8), Data(Odd)});
  WriteFile(Dir / "in.wav", Padded);
  WriteFile(Dir / "unknown.wav",
            Riff({Fmt(1, 1, 8000, 8), Unpadded(Claiming(Data(Odd), 0xFFFFFFFF))}));
  const std::string In = Dir / "in.wav", Unknown = Dir / "unknown.wav", Out = Dir / "out.wav";
  const auto Shell = [&](const std::string& Command) {
    const TRunResult r = RunProgram({"sh", "-c", Command}, Dir.Path, {.Env = English});
    EXPECT_EQ(r.Status, 0) << Command << r.Err;
    return ReadFile(Out);
  };
  const std::string Program = "'" SONOFLEX_CLI "'";
  // A size known from the start: a file, and a pipe on standard output.
  EXPECT_EQ(Shell(Program + " '" + In + "' '" + Out + "'"), Padded);
  EXPECT_EQ(Shell(Program + " '" + In + "' - | cat > '" + Out + "'"), Padded);
  // Known at the end only, and written into the file's header then.
  EXPECT_EQ(Shell("cat '" + Unknown + "' | " + Program + " - '" + Out + "'"), Padded);
  // An odd number of frames after a slow-down, from a file and from the pipe.
  const TBytes Slow = Shell(Program + " '" + In + "' '" + Out + "' slow-down 3");
  ASSERT_GE(Slow.size(), 44u);
  const uint32_t Size = Slow[40] | Slow[41] << 8 | Slow[42] << 16 | uint32_t{Slow[43]} << 24;
  EXPECT_EQ(Size % 2, 1u);
  EXPECT_EQ(Slow.size(), 44u + Size + 1);
  EXPECT_EQ(Slow[4] | Slow[5] << 8, static_cast<int>(36 + Size + 1));
  EXPECT_EQ(Shell("cat '" + Unknown + "' | " + Program + " - '" + Out + "' slow-down 3"), Slow);
  // Unknown to the end: the samples and nothing after them.
  const TBytes Streamed =
      Shell("cat '" + Unknown + "' | " + Program + " - - | cat > '" + Out + "'");
  ASSERT_EQ(Streamed.size(), 44u + 5u);
  EXPECT_TRUE(std::equal(Odd.begin(), Odd.end(), Streamed.begin() + 44));
}

TEST(Cli, UsageErrorsReadAndWriteNothing) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 8), Data(Samples)}));
  const std::string In = Dir / "in.wav", Out = Dir / "out.wav";
  for (const auto& Args : std::vector<std::vector<std::string>>{{},
                                                                {In},
                                                                {"--frobnicate", In, Out},
                                                                {In, Out, "-x"},
                                                                {In, Out, "sideways"},
                                                                {In, Out, "reverse", "speed-up"},
                                                                {In, Out, "slow-down", "1"},
                                                                {In, Out, "slow-down", "6"},
                                                                {In, Out, "speed-up", "2.5"},
                                                                {In, Out, "speed-up", "two"},
                                                                {In, Out, "speed-up", "-3"},
                                                                {In, Out, "speed-up", "22"},
                                                                {In, Out, "slow-down", "02"},
                                                                {"--version", "x"},
                                                                {In, Out, "--version"}}) {
    const TRunResult r = Cli(Dir, Args);
    EXPECT_EQ(r.Status, 2) << testing::PrintToString(Args);
    EXPECT_NE(r.Err.find("Usage: sonoflex-cli"), std::string::npos);
    EXPECT_EQ(r.Out, "");
    EXPECT_FALSE(fs::exists(Out));
  }
}

TEST(Cli, HelpGoesToStandardOutput) {
  TTempDir Dir;
  const TRunResult r = Cli(Dir, {"--help"});
  EXPECT_EQ(r.Status, 0);
  for (const char* Part :
       {"Usage: sonoflex-cli INPUT OUTPUT", "speed-up K", "slow-down K", "reverse",
        "Example:", "A pipe on standard input streams too, unless the operations include a reverse",
        "Reads the sound file INPUT (WAVE, FLAC, Ogg Vorbis or Opus, MP3, AIFF"}) {
    EXPECT_NE(r.Out.find(Part), std::string::npos) << Part;
  }
  // It reads more than the PCM WAVE it once did.
  EXPECT_EQ(r.Out.find("PCM WAVE"), std::string::npos);
  EXPECT_EQ(r.Err, "");
}

TEST(Cli, VersionGoesToStandardOutput) {
  TTempDir Dir;
  const TRunResult r = Cli(Dir, {"--version"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Out, "sonoflex-cli " SONOFLEX_VERSION "\n");
  EXPECT_EQ(r.Err, "");
}

TBytes Mono16(std::initializer_list<int> Samples) {
  TBytes b;
  for (int s : Samples) Put16(b, static_cast<uint16_t>(s));
  return b;
}

TEST(Cli, AppliesTheOperationsInOrder) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 16), Data(Mono16({0, 100, 50, 10}))}));
  const auto Result = [&](std::vector<std::string> Operations) {
    std::vector<std::string> Args{Dir / "in.wav", Dir / "out.wav"};
    Args.insert(Args.end(), Operations.begin(), Operations.end());
    const TRunResult r = Cli(Dir, Args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    return ReadFile(Dir / "out.wav");
  };
  const auto Wave = [](TBytes Samples) { return Riff({Fmt(1, 1, 8000, 16), Data(Samples)}); };
  EXPECT_EQ(Result({"reverse"}), Wave(Mono16({10, 50, 100, 0})));
  EXPECT_EQ(Result({"speed-up", "2", "reverse"}), Wave(Mono16({50, 0})));
  EXPECT_EQ(Result({"reverse", "speed-up", "2"}), Wave(Mono16({10, 100})));
  EXPECT_EQ(Result({"slow-down", "2"}), Wave(Mono16({0, 50, 100, 75, 50, 30, 10, 10})));
  EXPECT_EQ(Result({"slow-down", "3", "speed-up", "3", "reverse", "reverse"}),
            ReadFile(Dir / "in.wav"));
}

// Files made by the real tools go through with their format fields and sample bytes.
struct TToolFile {
  const char* Name;
  std::vector<std::string> Command;  // writes "in.wav" in the current folder
  uint16_t Channels, Bits;
};

void PrintTo(const TToolFile& t, std::ostream* os) {
  *os << t.Name;
}

class ToolFile : public testing::TestWithParam<TToolFile> {};

std::vector<std::string> Sox(const std::string& Channels, const std::string& Bits) {
  return {"sox", "-n",     "-r",    "8000", "-c",   Channels, "-b",
          Bits,  "in.wav", "synth", "0.05", "sine", "440"};
}
std::vector<std::string> Ffmpeg(const std::string& Channels, const std::string& Codec) {
  return {"ffmpeg",
          "-loglevel",
          "error",
          "-f",
          "lavfi",
          "-i",
          "sine=frequency=440:sample_rate=8000:duration=0.05",
          "-ac",
          Channels,
          "-c:a",
          Codec,
          "in.wav"};
}

TEST_P(ToolFile, GoesThroughUnchanged) {
  const TToolFile& t = GetParam();
  if (!HaveProgram(t.Command[0])) {
    if (ToolsRequired()) FAIL() << t.Command[0] << " is not installed";
    GTEST_SKIP() << t.Command[0] << " is not installed";
  }
  TTempDir Dir;
  const fs::path Here = fs::current_path();
  fs::current_path(Dir.Path);
  const TRunResult Made = RunProgram(t.Command, Dir.Path);
  fs::current_path(Here);
  ASSERT_EQ(Made.Status, 0) << Made.Err;

  const TRunResult r = Cli(Dir, {Dir / "in.wav", Dir / "out.wav"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TBytes In = ReadFile(Dir / "in.wav"), Out = ReadFile(Dir / "out.wav");
  ASSERT_GT(Out.size(), 44u);
  EXPECT_EQ(Out[22] | Out[23] << 8, t.Channels);
  EXPECT_EQ(Out[24] | Out[25] << 8, 8000);
  EXPECT_EQ(Out[34] | Out[35] << 8, t.Bits);
  const size_t DataSize = Out.size() - 44;
  EXPECT_EQ(DataSize, 400u * t.Channels * (t.Bits / 8));
  // Both tools put the data chunk last, so its bytes end the input file.
  EXPECT_TRUE(std::equal(Out.begin() + 44, Out.end(), In.end() - DataSize));

  if (HaveProgram("sox")) {
    EXPECT_EQ(RunProgram({"sox", Dir / "out.wav", "-n"}, Dir.Path).Status, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SoxAndFfmpeg, ToolFile,
    testing::Values(TToolFile{"sox_u8_mono", Sox("1", "8"), 1, 8},
                    TToolFile{"sox_s16_stereo", Sox("2", "16"), 2, 16},
                    TToolFile{"sox_s24_stereo", Sox("2", "24"), 2, 24},
                    TToolFile{"sox_s32_mono", Sox("1", "32"), 1, 32},
                    TToolFile{"sox_s16_6ch", Sox("6", "16"), 6, 16},
                    TToolFile{"ffmpeg_u8_mono", Ffmpeg("1", "pcm_u8"), 1, 8},
                    TToolFile{"ffmpeg_s16_stereo", Ffmpeg("2", "pcm_s16le"), 2, 16},
                    TToolFile{"ffmpeg_s24_stereo", Ffmpeg("2", "pcm_s24le"), 2, 24},
                    TToolFile{"ffmpeg_s32_mono", Ffmpeg("1", "pcm_s32le"), 1, 32},
                    TToolFile{"ffmpeg_s16_6ch", Ffmpeg("6", "pcm_s16le"), 6, 16}),
    [](const auto& i) { return std::string(i.param.Name); });

}  // namespace

namespace {

// ---- One language a run, chosen by the locale's messages.

struct TLanguageCase {
  std::vector<std::string> Env;
  bool Russian;
};

TEST(Cli, SpeaksOneLanguageARun) {
  TTempDir Dir;
  WriteFile(Dir / "ac3.wav", Riff({Fmt(0x2000, 1, 8000, 32), Data(Samples)}));
  const std::string Missing = Dir / "missing.wav";
  for (const TLanguageCase& c : {
           TLanguageCase{{}, false},
           TLanguageCase{{"LANG=ru_RU.UTF-8"}, true},
           TLanguageCase{{"LC_MESSAGES=ru_RU.UTF-8", "LANG=en_US.UTF-8"}, true},
           TLanguageCase{{"LC_ALL=C", "LANG=ru_RU.UTF-8"}, false},
           TLanguageCase{{"LC_ALL=ru_UA.UTF-8", "LC_MESSAGES=C"}, true},
           TLanguageCase{{"LC_MESSAGES=de_DE.UTF-8", "LANG=ru_RU.UTF-8"}, false},
           // LANGUAGE's list comes first, as on the desktop.
           TLanguageCase{{"LANGUAGE=ru", "LANG=en_US.UTF-8"}, true},
           TLanguageCase{{"LANGUAGE=de:en:ru", "LANG=ru_RU.UTF-8"}, false},
           TLanguageCase{{"LANGUAGE=fr:ru_RU:en", "LC_ALL=C"}, true},
           TLanguageCase{{"LANGUAGE=de", "LANG=ru_RU.UTF-8"}, false},
       }) {
    const auto Run = [&](std::vector<std::string> Args) {
      return Cli(Dir, std::move(Args), {.Env = c.Env});
    };
    const std::string Label = testing::PrintToString(c.Env);
    const TRunResult Usage = Run({"--help"}), Wrong = Run({"only-one"});
    const TRunResult NoFile = Run({Missing, Dir / "out.wav"});
    const TRunResult Refused = Run({Dir / "ac3.wav", Dir / "out.wav"});
    if (c.Russian) {
      EXPECT_EQ(Usage.Out.rfind("Использование: sonoflex-cli ВХОД ВЫХОД", 0), 0u) << Label;
      EXPECT_EQ(Wrong.Err, "sonoflex-cli: нужны ВХОД и ВЫХОД\n\n" + Usage.Out) << Label;
      // The whole line in Russian, the message the window keeps in English included.
      EXPECT_EQ(NoFile.Err, "sonoflex-cli: Не удаётся открыть файл " + Missing +
                                ": Нет такого файла или каталога\n")
          << Label;
      EXPECT_NE(Refused.Err.find("Формат не поддерживается: FormatTag = 8192"), std::string::npos);
    } else {
      EXPECT_EQ(Usage.Out.rfind("Usage: sonoflex-cli INPUT OUTPUT", 0), 0u) << Label;
      EXPECT_EQ(Wrong.Err, "sonoflex-cli: INPUT and OUTPUT are required\n\n" + Usage.Out) << Label;
      EXPECT_EQ(NoFile.Err,
                "sonoflex-cli: Cannot open file " + Missing + ": No such file or directory\n")
          << Label;
      EXPECT_NE(Refused.Err.find("Unsupported format: FormatTag = 8192 (0x2000, AC-3"),
                std::string::npos)
          << Refused.Err;
    }
  }
}

// ---- Standard input and output.

TEST(Cli, ReadsStandardInputAndWritesStandardOutput) {
  TTempDir Dir;
  const TBytes Frames = Ramp(400);
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Data(Frames)}));
  ASSERT_EQ(Cli(Dir, {Dir / "in.wav", Dir / "ref.wav", "reverse", "slow-down", "2"}).Status, 0);
  const TBytes Expected = ReadFile(Dir / "ref.wav");
  // What a writer on a pipe leaves: sizes it could not know.
  WriteFile(Dir / "piped.wav",
            Riff({Fmt(1, 2, 8000, 16), {"data", Frames, 0xFFFFFFFF}}, "RIFF", "WAVE", 0xFFFFFFFF));
  const std::string Pipe = "cat '" + (Dir / "piped.wav").string() + "' | " + SONOFLEX_CLI +
                           " - - reverse slow-down 2 > '" + (Dir / "out.wav").string() + "'";
  EXPECT_EQ(std::system(Pipe.c_str()), 0);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), Expected);
  // Standard input redirected from a file, standard output to a file.
  const TRunResult r = Cli(Dir, {"-", "-", "reverse", "slow-down", "2"},
                           {.Env = {}, .Input = (Dir / "in.wav").string()});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(TBytes(r.Out.begin(), r.Out.end()), Expected);
}

TEST(Cli, AWriteErrorOnStandardOutputFails) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 8), Data(Samples)}));
  const std::string Cli = std::string("LANGUAGE= LC_ALL=C ") + SONOFLEX_CLI;
  const std::string Err = (Dir / "err").string();
  // What could not be printed is said on standard error.
  for (const char* Option : {"--help", "--version"}) {
    EXPECT_EQ(WEXITSTATUS(std::system((Cli + " " + Option + " > /dev/full 2>" + Err).c_str())), 1);
    EXPECT_EQ(Slurp(Err), "sonoflex-cli: Stream write error: No space left on device\n") << Option;
  }
  EXPECT_EQ(WEXITSTATUS(std::system(
                (Cli + " '" + (Dir / "in.wav").string() + "' - > /dev/full 2>" + Err).c_str())),
            1);
  EXPECT_EQ(Slurp(Err), "sonoflex-cli: Stream write error: No space left on device\n");
}

TEST(Cli, AnEmptyOutputNameIsRefusedBeforeAnyWork) {
  TTempDir Dir;
  const TRunResult r = Cli(Dir, {Dir / "missing.wav", ""});
  EXPECT_EQ(r.Status, 2);
  EXPECT_EQ(r.Err.rfind("sonoflex-cli: OUTPUT is empty\n", 0), 0u) << r.Err;
}

// Standard output under another name is written as "-" is: a log it appends to keeps its
// lines, and a pipe gets the sound instead of an error.
TEST(Cli, OtherNamesOfStandardOutputAreStandardOutput) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Data(Ramp(400))}));
  ASSERT_EQ(Cli(Dir, {Dir / "in.wav", Dir / "ref.wav", "reverse"}).Status, 0);
  const TBytes Wave = ReadFile(Dir / "ref.wav");
  const std::string In = (Dir / "in.wav").string(), Log = (Dir / "log").string();
  for (const char* Name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    WriteFile(Log, {'o', 'l', 'd', '\n'});
    const std::string Command =
        std::string(SONOFLEX_CLI) + " '" + In + "' " + Name + " reverse >> '" + Log + "'";
    EXPECT_EQ(std::system(Command.c_str()), 0) << Name;
    TBytes Expected{'o', 'l', 'd', '\n'};
    Expected.insert(Expected.end(), Wave.begin(), Wave.end());
    EXPECT_EQ(ReadFile(Log), Expected) << Name;

    const std::string Piped = std::string("LANGUAGE= LC_ALL=C ") + SONOFLEX_CLI + " '" + In + "' " +
                              Name + " reverse | cat > '" + (Dir / "piped").string() + "'";
    EXPECT_EQ(std::system(Piped.c_str()), 0) << Name;
    EXPECT_EQ(ReadFile(Dir / "piped"), Wave) << Name;
  }
  // The file standard output already is, under its own name.
  WriteFile(Log, {'o', 'l', 'd', '\n'});
  const std::string Same =
      std::string(SONOFLEX_CLI) + " '" + In + "' '" + Log + "' reverse >> '" + Log + "'";
  EXPECT_EQ(std::system(Same.c_str()), 0);
  EXPECT_EQ(ReadFile(Log).size(), 4 + Wave.size());
}

TEST(Cli, ALoopOfLinksIsRefusedAsOutput) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 8), Data(Samples)}));
  fs::create_symlink("b.wav", Dir / "a.wav");
  fs::create_symlink("a.wav", Dir / "b.wav");
  const TRunResult r = Cli(Dir, {Dir / "in.wav", Dir / "a.wav"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "sonoflex-cli: Cannot create file " + (Dir / "a.wav").string() +
                       ": Too many levels of symbolic links\n");
  EXPECT_TRUE(fs::is_symlink(Dir / "a.wav"));
  EXPECT_TRUE(fs::is_symlink(Dir / "b.wav"));
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"a.wav", "b.wav", "in.wav"}));
}

// A pipe that must be read out of order is spooled to an unnamed file in TMPDIR: nothing is
// left there, and a spool that cannot be made or written says so, naming its folder.
TEST(Cli, APipeIsSpooledToTheTemporaryFolder) {
  TTempDir Dir, Temp;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Data(Ramp(300000))}));
  ASSERT_EQ(Cli(Dir, {Dir / "in.wav", Dir / "ref.wav", "reverse"}).Status, 0);
  const std::string In = (Dir / "in.wav").string();
  const auto Run = [&](const std::string& TmpDir, const std::string& Limit) {
    const std::string Command = "cat '" + In + "' | (" + Limit + "LANGUAGE= LC_ALL=C TMPDIR='" +
                                TmpDir + "' " + SONOFLEX_CLI + " - '" + (Dir / "out.wav").string() +
                                "' reverse 2>'" + (Dir / "err").string() + "')";
    return WEXITSTATUS(std::system(Command.c_str()));
  };
  EXPECT_EQ(Run(Temp.Path, ""), 0);
  EXPECT_EQ(ReadFile(Dir / "out.wav"), ReadFile(Dir / "ref.wav"));
  EXPECT_TRUE(Temp.Names().empty());
  fs::remove(Dir / "out.wav");
  // A spool that runs out of room: 256 KB of a 600 KB sound.
  EXPECT_EQ(Run(Temp.Path, "ulimit -f 256; "), 1);
  EXPECT_EQ(Slurp(Dir / "err"), "sonoflex-cli: Cannot write the temporary file in " +
                                    Temp.Path.string() + ": File too large\n");
  EXPECT_TRUE(Temp.Names().empty());
  EXPECT_FALSE(fs::exists(Dir / "out.wav"));
  EXPECT_EQ(Run((Dir / "missing").string(), ""), 1);
  EXPECT_EQ(Slurp(Dir / "err"), "sonoflex-cli: Cannot create the temporary file in " +
                                    (Dir / "missing").string() + ": No such file or directory\n");
}

// ---- Interrupted saves leave no name behind and the old output as it was.

class InterruptedSave : public testing::Test {
 protected:
  void SetUp() override {
    // 8 MB of input that slows down to 40 MB of output: long enough to be caught mid-save.
    WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 44100, 16), Data(TBytes(8 << 20, 7))}));
    WriteFile(Dir / "out.wav", Old);
  }
  void ExpectUntouched() {
    EXPECT_EQ(ReadFile(Dir / "out.wav"), Old);
    EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"in.wav", "out.wav"}));
  }
  TTempDir Dir;
  const TBytes Old = Riff({Fmt(1, 1, 8000, 8), Data(Ramp(100))});
};

// Whether the process is saving into Folder: it has a file open there that has no name yet,
// or, where the file system has no unnamed files, one under a hidden temporary name.
bool Saving(pid_t Pid, const fs::path& Folder) {
  std::error_code Error;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Error)) {
    const std::string Target = fs::read_symlink(e.path(), Error).string();
    if (Target.rfind(Folder.string() + "/", 0) != 0) continue;
    const std::string Leaf = fs::path(Target).filename().string();
    if (Target.find("(deleted)") != std::string::npos ||
        Leaf.find(".sonoflex-") != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Started from a background job or under nohup, the test inherits INT or HUP ignored (or
// blocked), and so would the program, which rightly keeps an ignored signal ignored.
void DefaultSignal(int Signal) {
  signal(Signal, SIG_DFL);
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, Signal);
  sigprocmask(SIG_UNBLOCK, &Set, nullptr);
}

TEST_F(InterruptedSave, BySignals) {
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t Child = fork();
    if (Child == 0) {
      const int Null = open("/dev/null", O_WRONLY);
      dup2(Null, 1);
      dup2(Null, 2);
      DefaultSignal(Signal);
      execl(SONOFLEX_CLI, SONOFLEX_CLI, (Dir / "in.wav").c_str(), (Dir / "out.wav").c_str(),
            "slow-down", "5", nullptr);
      _exit(127);
    }
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool Caught = false;
    int Status = 0;
    while (std::chrono::steady_clock::now() < Until) {
      if (Saving(Child, Dir.Path)) {
        kill(Child, Signal);
        Caught = true;
        break;
      }
      if (waitpid(Child, &Status, WNOHANG) == Child) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (Caught) waitpid(Child, &Status, 0);
    ASSERT_TRUE(Caught) << "the save ended before it could be interrupted";
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << Signal;
    ExpectUntouched();
  }
}

TEST_F(InterruptedSave, ByAFileSizeLimit) {
  const TRunResult r = Cli(Dir, {Dir / "in.wav", Dir / "out.wav", "slow-down", "5"},
                           {.Env = {}, .InChild = [] {
                              const rlimit Limit{1 << 20, 1 << 20};
                              setrlimit(RLIMIT_FSIZE, &Limit);
                            }});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "sonoflex-cli: Stream write error: File too large\n");
  ExpectUntouched();
}

}  // namespace

namespace {

// ---- Streaming gives the bytes of the whole-sound transforms, block boundaries included.

TEST(Cli, StreamsTheBytesTheWholeSoundTransformsGive) {
  TTempDir Dir;
  // Stereo 24-bit, a little over two output blocks, with a partial frame at the end.
  TBytes Noise(2 * (1 << 20) + 6 * 1001 + 2);
  std::mt19937 Random(7);
  for (auto& b : Noise) b = static_cast<uint8_t>(Random());
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 24), Data(Noise)}));
  const std::vector<std::vector<std::string>> Chains = {
      {},
      {"reverse"},
      {"slow-down", "3", "reverse"},
      {"speed-up", "2", "slow-down", "5"},
      {"reverse", "speed-up", "3", "reverse", "slow-down", "2"},
      {"slow-down", "4", "speed-up", "5"},
      // Nested slow-downs read their source a little behind where they were.
      {"slow-down", "2", "slow-down", "3"},
      {"speed-up", "3", "slow-down", "3", "slow-down", "2"}};
  for (const auto& Chain : Chains) {
    TSoundData Sound;
    TRecordingSink Quiet;
    TPCMFile::CreateFromFile(Dir / "in.wav").ReadSound(Sound, Quiet);
    for (size_t i = 0; i < Chain.size(); ++i) {
      if (Chain[i] == "reverse") {
        Reverse(Sound, Quiet);
      } else {
        const unsigned K = static_cast<unsigned>(std::stoi(Chain[++i]));
        Sound = Chain[i - 1] == "speed-up" ? SpeedUp(Sound, K, Quiet) : SlowDown(Sound, K, Quiet);
      }
    }
    TPCMFile::CreateFromSound(Dir / "ref.wav", Sound, Quiet);
    const TBytes Expected = ReadFile(Dir / "ref.wav");

    std::vector<std::string> Args{Dir / "in.wav", Dir / "out.wav"};
    Args.insert(Args.end(), Chain.begin(), Chain.end());
    const TRunResult r = Cli(Dir, Args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadFile(Dir / "out.wav"), Expected) << testing::PrintToString(Chain);
    // From a pipe: front to back without a reverse, held in memory with one.
    std::string Pipe = "cat '" + (Dir / "in.wav").string() + "' | LC_ALL=C " + SONOFLEX_CLI +
                       " - '" + (Dir / "piped.wav").string() + "'";
    for (const auto& Word : Chain) Pipe += " " + Word;
    EXPECT_EQ(std::system(Pipe.c_str()), 0);
    EXPECT_EQ(ReadFile(Dir / "piped.wav"), Expected) << testing::PrintToString(Chain);
  }
}

}  // namespace

namespace {

// ---- A pipe gives the bytes the file gives, whatever the format, size and chain.

// File, a 44-byte-header WAVE, with the data size (and for 0xFFFFFFFF the RIFF size too) that a
// writer puts there when it cannot go back to write the real one.
TBytes SizeUnknown(TBytes File, uint32_t Marker) {
  const auto Put = [&](size_t At, uint32_t v) {
    for (int i = 0; i < 4; ++i) File[At + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  if (Marker == 0xFFFFFFFF) Put(4, Marker);
  Put(40, Marker);
  return File;
}

// The command that pipes In to the program with Chain, its output to Out: named on the command
// line, or through a pipe on standard output.
std::string Piped(const fs::path& In, const std::vector<std::string>& Chain, const fs::path& Out,
                  bool ThroughStandardOutput = false) {
  std::string Command = "cat '";
  Command += In.string();
  Command += "' | LANGUAGE= LC_ALL=C ";
  Command += SONOFLEX_CLI;
  Command += ThroughStandardOutput ? " -" : " - '";
  Command += ThroughStandardOutput ? std::string(" -") : Out.string() + "'";
  for (const auto& Word : Chain) Command += " " + Word;
  if (ThroughStandardOutput) {
    Command += " | cat > '";
    Command += Out.string();
    Command += "'";
  }
  return Command;
}

// sox writes its "unknown" size to a pipe rounded down to whole frames: whatever the frame,
// such a pipe runs to its end, as sox and ffmpeg read it.
TEST(Cli, SoxsMarkerOfAnyFrameSizeRunsToTheEnd) {
  if (!HaveProgram("sox")) {
    if (ToolsRequired()) FAIL() << "sox is not installed";
    GTEST_SKIP() << "sox is not installed";
  }
  TTempDir Dir;
  for (const auto& [Bits, Channels] : std::vector<std::pair<std::string, std::string>>{
           {"24", "1"}, {"24", "2"}, {"16", "3"}, {"8", "6"}, {"16", "2"}}) {
    const std::string Label = Bits + " bits, " + Channels + " channels";
    const std::string Made = "sox -D -n -r 8000 -b " + Bits + " -c " + Channels +
                             " -t wav - synth 0.01 sine 300 | cat > '" +
                             (Dir / "sox.wav").string() + "'";
    ASSERT_EQ(std::system(Made.c_str()), 0) << Label;
    const TBytes Sox = ReadFile(Dir / "sox.wav");
    const size_t Frame = std::stoul(Bits) / 8 * std::stoul(Channels), Data = 80 * Frame;
    ASSERT_GT(Sox.size(), Data) << Label;
    ASSERT_EQ(std::system(Piped(Dir / "sox.wav", {}, Dir / "out.wav").c_str()), 0) << Label;
    const TBytes Out = ReadFile(Dir / "out.wav");
    ASSERT_EQ(Out.size(), 44 + Data) << Label;
    // sox puts its data chunk last: its bytes end the stream.
    EXPECT_TRUE(std::equal(Out.begin() + 44, Out.end(), Sox.end() - static_cast<ptrdiff_t>(Data)))
        << Label;
  }
}

// A pipe of unknown size streams to its end: the same bytes as the file, its edges included,
// to a file (whose header then gets the size) and to a pipe (whose header says "to the end"),
// which reads back to the same sound.
TEST(Cli, APipeOfUnknownSizeStreamsTheBytesTheFileGives) {
  TTempDir Dir;
  const std::vector<std::vector<std::string>> Chains = {{},
                                                        {"speed-up", "2"},
                                                        {"slow-down", "3"},
                                                        {"speed-up", "5", "slow-down", "2"},
                                                        {"slow-down", "4", "speed-up", "3"}};
  const uint32_t Markers[] = {0xFFFFFFFF, 0x7FFFF000, 0};
  // Stereo 16-bit: nothing, a partial frame, one frame, one and a bit, and some.
  const size_t Sizes[] = {0, 3, 4, 6, 4 * 37 + 1, 4 * 70001};
  int Case = 0;
  for (const size_t Size : Sizes) {
    for (const auto& Chain : Chains) {
      const uint32_t Marker = Markers[Case++ % std::size(Markers)];
      const std::string Label = std::to_string(Size) + " bytes, marker " + std::to_string(Marker) +
                                ", " + testing::PrintToString(Chain);
      WriteFile(Dir / "in.wav", SizeUnknown(Riff({Fmt(1, 2, 8000, 16), Data(Ramp(Size))}), Marker));
      std::vector<std::string> Args{Dir / "in.wav", Dir / "file.wav"};
      Args.insert(Args.end(), Chain.begin(), Chain.end());
      ASSERT_EQ(Cli(Dir, Args).Status, 0) << Label;
      const TBytes Expected = ReadFile(Dir / "file.wav");
      ASSERT_EQ(std::system(Piped(Dir / "in.wav", Chain, Dir / "pipe.wav").c_str()), 0) << Label;
      EXPECT_EQ(ReadFile(Dir / "pipe.wav"), Expected) << Label;

      ASSERT_EQ(std::system(Piped(Dir / "in.wav", Chain, Dir / "out.wav", true).c_str()), 0)
          << Label;
      const TBytes Out = ReadFile(Dir / "out.wav");
      ASSERT_EQ(Out.size(), Expected.size()) << Label;
      EXPECT_TRUE(std::equal(Out.begin() + 44, Out.end(), Expected.begin() + 44)) << Label;
      // (A 0 that no samples follow is the size of an empty recording, known.)
      if (Marker != 0 || Size != 0) {
        const TBytes Unknown = {0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_TRUE(std::equal(Unknown.begin(), Unknown.end(), Out.begin() + 4)) << Label;
        EXPECT_TRUE(std::equal(Unknown.begin(), Unknown.end(), Out.begin() + 40)) << Label;
      }
      ASSERT_EQ(Cli(Dir, {Dir / "out.wav", Dir / "back.wav"}).Status, 0) << Label;
      EXPECT_EQ(ReadFile(Dir / "back.wav"), Expected) << Label;
    }
  }
}

// Float sounds stream as integer ones do: from a pipe, to a file and to a pipe, the samples the
// file gives; the pipe's header says "unknown" in the RIFF, fact and data sizes, and reads back
// to the same sound.
TEST(Cli, AFloatPipeStreamsTheBytesTheFileGives) {
  TTempDir Dir;
  std::vector<float> Values;
  for (int i = 0; i < 3000; ++i) Values.push_back(i % 97 == 0 ? NAN : float(i % 200) / 100 - 1);
  TBytes Bytes(Values.size() * 4);
  std::memcpy(Bytes.data(), Values.data(), Bytes.size());
  WriteFile(Dir / "in.wav",
            Riff({Fmt(3, 2, 8000, 32, 2), Fact(0xFFFFFFFF), Claiming(Data(Bytes), 0xFFFFFFFF)},
                 "RIFF", "WAVE", 0xFFFFFFFF));
  for (const std::vector<std::string>& Chain : {std::vector<std::string>{"speed-up", "3"},
                                                {"slow-down", "2"},
                                                {"reverse", "slow-down", "3"}}) {
    const std::string Label = testing::PrintToString(Chain);
    std::vector<std::string> Args{Dir / "in.wav", Dir / "file.wav"};
    Args.insert(Args.end(), Chain.begin(), Chain.end());
    ASSERT_EQ(Cli(Dir, Args).Status, 0) << Label;
    const TBytes Expected = ReadFile(Dir / "file.wav");
    ASSERT_GT(Expected.size(), 58u);
    EXPECT_EQ(Expected[20], 3) << Label;  // the format tag
    ASSERT_EQ(std::system(Piped(Dir / "in.wav", Chain, Dir / "pipe.wav").c_str()), 0) << Label;
    EXPECT_EQ(ReadFile(Dir / "pipe.wav"), Expected) << Label;

    ASSERT_EQ(std::system(Piped(Dir / "in.wav", Chain, Dir / "out.wav", true).c_str()), 0) << Label;
    TBytes Out = ReadFile(Dir / "out.wav");
    ASSERT_EQ(Out.size(), Expected.size()) << Label;
    if (Chain[0] != "reverse") {  // a spooled input's size is known before the output starts
      for (size_t At : {4, 46, 54}) {
        EXPECT_EQ(TBytes(Out.begin() + At, Out.begin() + At + 4), TBytes(4, 0xFF))
            << Label << " at " << At;
        std::copy_n(Expected.begin() + At, 4, Out.begin() + At);
      }
    }
    EXPECT_EQ(Out, Expected) << Label;
    ASSERT_EQ(Cli(Dir, {Dir / "out.wav", Dir / "back.wav"}).Status, 0) << Label;
    EXPECT_EQ(ReadFile(Dir / "back.wav"), Expected) << Label;
  }
}

// What we write to a pipe of a sound whose size was not known, sox and ffmpeg read as we do.
TEST(Cli, ToolsReadWhatAPipeOfUnknownSizeGets) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav",
            SizeUnknown(Riff({Fmt(1, 2, 8000, 16), Data(Ramp(40000))}), 0xFFFFFFFF));
  ASSERT_EQ(std::system(Piped(Dir / "in.wav", {"slow-down", "2"}, Dir / "out.wav", true).c_str()),
            0);
  ASSERT_EQ(Cli(Dir, {Dir / "in.wav", Dir / "file.wav", "slow-down", "2"}).Status, 0);
  const TBytes File = ReadFile(Dir / "file.wav");
  const TBytes Samples(File.begin() + 44, File.end());
  const std::vector<std::vector<std::string>> Tools = {
      {"sox", "-V1", Dir / "out.wav", "-t", "raw", Dir / "raw"},
      {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", Dir / "out.wav", "-c:a", "copy",
       "-f", "s16le", Dir / "raw"}};
  for (const auto& Tool : Tools) {
    if (!HaveProgram(Tool[0])) {
      if (ToolsRequired()) ADD_FAILURE() << Tool[0] << " is not installed";
      continue;
    }
    fs::remove(Dir / "raw");
    const TRunResult r = RunProgram(Tool, Dir.Path);
    EXPECT_EQ(r.Status, 0) << Tool[0] << r.Err;
    EXPECT_EQ(ReadFile(Dir / "raw"), Samples) << Tool[0];
  }
}

struct TRandomCase {
  uint16_t Channels, Bits;
  size_t Bytes;
  std::vector<std::string> Chain;
};

// Sizes around the edges of what the readers hold: the stream's 64 KiB read-ahead, the 1 MB
// output block, the 4 MB a pipe source keeps and the 8 MB at which it trims.
TRandomCase RandomCase(std::mt19937_64& Random) {
  TRandomCase c;
  c.Channels = std::array<uint16_t, 4>{1, 2, 3, 6}[Random() % 4];
  c.Bits = static_cast<uint16_t>(8 * (1 + Random() % 4));
  const size_t Frame = size_t{c.Channels} * (c.Bits / 8);
  const size_t Edges[] = {size_t{64} << 10, size_t{128} << 10,
                          size_t{1} << 20,  size_t{4} << 20,
                          size_t{8} << 20,  (size_t{8} << 20) + (size_t{64} << 10)};
  const size_t Edge = Random() % 8 == 0 ? Random() % 5000 : Edges[Random() % std::size(Edges)];
  const auto Shift = static_cast<int64_t>(Random() % 7) - 3;
  c.Bytes = static_cast<size_t>(std::max<int64_t>(0, static_cast<int64_t>(Edge / Frame) + Shift)) *
                Frame +
            (Random() % 3 == 0 ? Random() % Frame : 0);
  // Chains whose result stays within 40 MB.
  for (;;) {
    c.Chain.clear();
    double Size = static_cast<double>(c.Bytes);
    const size_t Length = 1 + Random() % 4;
    for (size_t i = 0; i < Length; ++i) {
      const unsigned K = 2 + static_cast<unsigned>(Random() % 4);
      switch (Random() % 5) {
        case 0:
          c.Chain.push_back("reverse");
          break;
        case 1:
        case 2:
          c.Chain.insert(c.Chain.end(), {"speed-up", std::to_string(K)});
          Size /= K;
          break;
        default:
          c.Chain.insert(c.Chain.end(), {"slow-down", std::to_string(K)});
          Size *= K;
          break;
      }
    }
    if (Size <= 40e6) return c;
  }
}

TEST(Cli, APipeGivesTheBytesTheFileGives) {
  const char* Seed = std::getenv("SONOFLEX_SEED");
  const uint64_t First = Seed ? std::stoull(Seed) : 20261216;
  std::mt19937_64 Random(First);
  TTempDir Dir;
  const std::string In = (Dir / "in.wav").string();
  for (int i = 0; i < 24; ++i) {
    const TRandomCase c = RandomCase(Random);
    TBytes Noise(c.Bytes);
    for (auto& b : Noise) b = static_cast<uint8_t>(Random());
    WriteFile(In, Riff({Fmt(1, c.Channels, 8000, c.Bits), Data(Noise)}));
    std::vector<std::string> Args{In, Dir / "file.wav"};
    Args.insert(Args.end(), c.Chain.begin(), c.Chain.end());
    const TRunResult r = Cli(Dir, Args);
    const std::string Label = "seed " + std::to_string(First) + ", case " + std::to_string(i) +
                              ": " + std::to_string(c.Channels) + " x " + std::to_string(c.Bits) +
                              " bits, " + std::to_string(c.Bytes) + " bytes, " +
                              testing::PrintToString(c.Chain);
    ASSERT_EQ(r.Status, 0) << Label << r.Err;
    std::string Pipe = "cat '" + In + "' | LANGUAGE= LC_ALL=C " + SONOFLEX_CLI + " - '" +
                       (Dir / "pipe.wav").string() + "'";
    for (const auto& Word : c.Chain) Pipe += " " + Word;
    ASSERT_EQ(std::system(Pipe.c_str()), 0) << Label;
    EXPECT_TRUE(ReadFile(Dir / "pipe.wav") == ReadFile(Dir / "file.wav")) << Label;
    // The same with the sizes a writer to a pipe puts there: streamed to the end unless the
    // chain reverses, and the same bytes as the file with those sizes gives.
    WriteFile(In, SizeUnknown(Riff({Fmt(1, c.Channels, 8000, c.Bits), Data(Noise)}), 0xFFFFFFFF));
    Args[1] = Dir / "unknown-file.wav";
    ASSERT_EQ(Cli(Dir, Args).Status, 0) << Label;
    std::string Unknown = "cat '" + In + "' | LANGUAGE= LC_ALL=C " + SONOFLEX_CLI + " - '" +
                          (Dir / "unknown-pipe.wav").string() + "'";
    for (const auto& Word : c.Chain) Unknown += " " + Word;
    ASSERT_EQ(std::system(Unknown.c_str()), 0) << Label;
    EXPECT_TRUE(ReadFile(Dir / "unknown-pipe.wav") == ReadFile(Dir / "unknown-file.wav")) << Label;
  }
}

// A data size of 0 is a recording never finished when samples follow it, and an empty one when
// a chunk does; whether the next 8 bytes are a chunk's header a file tells by whether its size
// fits. A pipe with the same bytes gives the same sound, read on as far as that chunk would go.
TEST(Cli, AnUnfinishedRecordingFromAPipeIsReadAsFromTheFile) {
  struct TCase {
    const char* Name;
    TBytes After;      // what follows the data chunk's header
    size_t DataBytes;  // of the result
  };
  const auto Bytes = [](const std::string& Text, TBytes More = {}) {
    TBytes b(Text.begin(), Text.end());
    b.insert(b.end(), More.begin(), More.end());
    return b;
  };
  TBytes Long = Bytes("ABCD", {1, 2, 3, 4});
  const TBytes Noise = Ramp(300000);
  Long.insert(Long.end(), Noise.begin(), Noise.end());
  const TCase Cases[] = {
      {"printable, then a size past the end", Bytes("ABCD", {1, 2, 3, 4, 5, 6, 7, 8}), 12},
      {"a chunk that ends the file", Bytes("LIST", {4, 0, 0, 0, 'I', 'N', 'F', 'O'}), 0},
      {"a chunk, then more", Bytes("LIST", {4, 0, 0, 0, 'I', 'N', 'F', 'O', 9, 9, 9}), 0},
      {"a chunk one byte short", Bytes("LIST", {5, 0, 0, 0, 'I', 'N', 'F', 'O'}), 12},
      {"unprintable", TBytes{0x80, 0x81, 0x82, 0x83, 4, 0, 0, 0, 'I', 'N', 'F', 'O'}, 12},
      {"fewer bytes than a chunk header", Bytes("LIST", {4, 0}), 6},
      {"printable, then 300 KB", Long, Long.size()},
  };
  TTempDir Dir, Temp;
  for (const TCase& c : Cases) {
    TBytes File = Riff({Fmt(1, 1, 8000, 16), {"data", {}, 0}});
    File.insert(File.end(), c.After.begin(), c.After.end());
    WriteFile(Dir / "in.wav", File);
    for (const std::vector<std::string>& Chain :
         {std::vector<std::string>{}, {"reverse"}, {"speed-up", "2"}}) {
      const std::string Label = std::string(c.Name) + ", " + testing::PrintToString(Chain);
      std::vector<std::string> Args{Dir / "in.wav", Dir / "file.wav"};
      Args.insert(Args.end(), Chain.begin(), Chain.end());
      ASSERT_EQ(Cli(Dir, Args).Status, 0) << Label;
      const TBytes Expected = ReadFile(Dir / "file.wav");
      if (Chain.empty()) {
        EXPECT_EQ(Expected.size(), 44 + c.DataBytes) << Label;
      }
      const std::string Command = "export TMPDIR='" + Temp.Path.string() + "'; " +
                                  Piped(Dir / "in.wav", Chain, Dir / "pipe.wav");
      ASSERT_EQ(std::system(Command.c_str()), 0) << Label;
      EXPECT_EQ(ReadFile(Dir / "pipe.wav"), Expected) << Label;
      EXPECT_TRUE(Temp.Names().empty()) << Label;
    }
  }
}

// Standard output that is a regular file gets the real sizes, written where the output began;
// one opened for appending, which cannot go back, and a pipe keep the "unknown" sizes.
TEST(Cli, StandardOutputThatIsAFileGetsTheRealSizes) {
  TTempDir Dir;
  const TBytes Sound = Riff({Fmt(1, 2, 8000, 16), Data(Ramp(4 * 5000))});
  WriteFile(Dir / "in.wav", SizeUnknown(Sound, 0xFFFFFFFF));
  ASSERT_EQ(Cli(Dir, {Dir / "in.wav", Dir / "ref.wav", "slow-down", "2"}).Status, 0);
  const TBytes Expected = ReadFile(Dir / "ref.wav");
  const TBytes Unknown = SizeUnknown(Expected, 0xFFFFFFFF);
  const std::string Out = "'" + (Dir / "out.wav").string() + "'";
  const TBytes Old(100000, 'o'), Text{'a', 'b', 'c'};
  const auto Cat = [](std::initializer_list<TBytes> Parts) {
    TBytes b;
    for (const TBytes& p : Parts) b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  struct TCase {
    const char* Name;
    std::string Before, After;  // shell text around the program's command
    TBytes Expected;
  };
  const TCase Cases[] = {
      {"a new file", "", " > " + Out, Expected},
      {"after and before other output", "{ printf abc; ", "; printf abc; } > " + Out,
       Cat({Text, Expected, Text})},
      {"over a longer file, opened for reading too", "", " 1<> " + Out,
       Cat({Expected, TBytes(Old.begin() + static_cast<ptrdiff_t>(Expected.size()), Old.end())})},
      {"appended", "", " >> " + Out, Cat({Old, Unknown})},
      {"a pipe", "", " | cat > " + Out, Unknown},
  };
  for (const TCase& c : Cases) {
    WriteFile(Dir / "out.wav", Old);
    const std::string Command = c.Before + "cat '" + (Dir / "in.wav").string() + "' | " +
                                SONOFLEX_CLI + " - - slow-down 2" + c.After;
    ASSERT_EQ(std::system(Command.c_str()), 0) << c.Name;
    EXPECT_EQ(ReadFile(Dir / "out.wav"), c.Expected) << c.Name;
  }
}

// Standard output that is the input's own file would be written over as it is read: refused
// before a byte is written, as cat refuses it. Another name of the file is replaced whole.
TEST(Cli, AnInputThatIsStandardOutputIsRefused) {
  TTempDir Dir;
  const TBytes Sound = Riff({Fmt(1, 1, 8000, 16), Data(Mono16({1, 2, 3}))});
  const TBytes Reversed = Riff({Fmt(1, 1, 8000, 16), Data(Mono16({3, 2, 1}))});
  const std::string K = "'" + (Dir / "k.wav").string() + "'";
  for (const std::string& Arguments :
       {K + " - reverse 1<>" + K, "- - reverse < " + K + " 1<>" + K, K + " - reverse >> " + K,
        K + " /dev/stdout reverse 1<>" + K, K + " " + K + " reverse 1<>" + K}) {
    WriteFile(Dir / "k.wav", Sound);
    const std::string Command = std::string("LANGUAGE= LC_ALL=C ") + SONOFLEX_CLI + " " +
                                Arguments + " 2>'" + (Dir / "err").string() + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(Command.c_str())), 1) << Arguments;
    EXPECT_NE(Slurp(Dir / "err").find(": input file is output file\n"), std::string::npos)
        << Arguments << ": " << Slurp(Dir / "err");
    // Standard input is named in words, as in every other message.
    if (Arguments.starts_with("- ")) {
      EXPECT_NE(Slurp(Dir / "err").find("standard input: input"), std::string::npos)
          << Slurp(Dir / "err");
    }
    EXPECT_EQ(ReadFile(Dir / "k.wav"), Sound) << Arguments;
  }
  // The same file by its name, a hard link or a symbolic link gets the result in its place.
  WriteFile(Dir / "k.wav", Sound);
  fs::create_hard_link(Dir / "k.wav", Dir / "hard.wav");
  fs::create_symlink("k.wav", Dir / "soft.wav");
  for (const char* Name : {"hard.wav", "soft.wav", "k.wav"}) {
    const TRunResult r = Cli(Dir, {Dir / "k.wav", Dir / Name, "reverse"});
    EXPECT_EQ(r.Status, 0) << Name << r.Err;
    EXPECT_EQ(ReadFile(Dir / Name), Reversed) << Name;
    WriteFile(Dir / "k.wav", Sound);
  }
}

// Standard input's own names in /dev and /proc read as "-" does, from a pipe (which is no
// regular file to open) and from a file.
TEST(Cli, StandardInputUnderItsOwnNamesIsStandardInput) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Data(Ramp(400))}));
  ASSERT_EQ(Cli(Dir, {Dir / "in.wav", Dir / "ref.wav", "reverse"}).Status, 0);
  const std::string In = (Dir / "in.wav").string(), Out = (Dir / "out.wav").string();
  for (const char* Name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    for (const std::string& Command :
         {"cat '" + In + "' | " + SONOFLEX_CLI + " " + Name + " '" + Out + "' reverse",
          std::string(SONOFLEX_CLI) + " " + Name + " '" + Out + "' reverse < '" + In + "'"}) {
      fs::remove(Out);
      EXPECT_EQ(std::system((Command + " 2>/dev/null").c_str()), 0) << Command;
      EXPECT_EQ(ReadFile(Out), ReadFile(Dir / "ref.wav")) << Command;
    }
  }
}

// Standard output closed (">&-") is said to be closed, under "-" and its other names, before
// anything is read: the input would otherwise take its number and look like the output.
TEST(Cli, AClosedStandardOutputIsSaidToBeClosed) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 16), Data(Ramp(40))}));
  const std::string In = "'" + (Dir / "in.wav").string() + "'", Err = (Dir / "err").string();
  for (const auto& [Language, Says] :
       {std::pair<std::string, std::string>{"LANGUAGE=en", "standard output is closed"},
        {"LANGUAGE=ru", "стандартный вывод закрыт"}}) {
    for (const std::string& Arguments : {In + " -", In + " /dev/stdout", "- - < " + In}) {
      const std::string Command =
          Language + " " + SONOFLEX_CLI + " " + Arguments + " reverse >&- 2>'" + Err + "'";
      EXPECT_EQ(WEXITSTATUS(std::system(Command.c_str())), 1) << Command;
      EXPECT_EQ(Slurp(Err), "sonoflex-cli: " + Says + "\n") << Command;
    }
  }
  // A file for OUTPUT needs no standard output.
  const std::string ToFile =
      std::string(SONOFLEX_CLI) + " " + In + " '" + (Dir / "out.wav").string() + "' reverse >&-";
  EXPECT_EQ(std::system(ToFile.c_str()), 0);
  EXPECT_TRUE(fs::exists(Dir / "out.wav"));
}

// A refusal names the file it concerns: the input for a passage past its end, the output for
// what its type cannot hold or a pipe cannot take, standard input and output in words.
TEST(Cli, ARefusalNamesTheFileItConcerns) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 16), Data(Ramp(2 * 8000))}));
  WriteFile(Dir / "six.wav", Riff({Fmt(1, 6, 48000, 16), Data(TBytes(12 * 480))}));
  const std::string In = (Dir / "in.wav").string(), Six = (Dir / "six.wav").string(),
                    Mp3 = (Dir / "six.mp3").string(), Err = (Dir / "err").string();
  const std::string Cli = SONOFLEX_CLI;
  struct TCase {
    std::string Command, English, Russian;
  };
  const TCase Cases[] = {
      {Cli + " '" + In + "' out.wav --from 2.0 reverse",
       In + ": The passage starts at frame 16000, but the sound has only 8000 frames",
       In + ": Отрывок начинается с кадра 16000, а в звуке только 8000 кадров"},
      {Cli + " - out.wav --from 2.0 reverse < '" + In + "'",
       "standard input: The passage starts at frame 16000",
       "стандартный ввод: Отрывок начинается с кадра 16000"},
      {Cli + " '" + Six + "' '" + Mp3 + "'",
       Mp3 + ": MP3 cannot hold 6 channels: it takes at most 2",
       Mp3 + ": MP3 не может хранить звук из 6 каналов: он принимает не больше 2"},
      {Cli + " '" + Six + "' - --type mp3 | cat", "standard output: MP3 cannot hold 6 channels",
       "стандартный вывод: MP3 не может хранить звук из 6 каналов"},
      {Cli + " '" + In + "' - --type aiff | cat",
       "standard output: AIFF cannot be written to a pipe",
       "стандартный вывод: AIFF нельзя записать в канал"},
  };
  for (const TCase& c : Cases) {
    for (const auto& [Language, Says] :
         {std::pair<std::string, std::string>{"en", c.English}, {"ru", c.Russian}}) {
      const std::string Command = "cd '" + Dir.Path.string() + "' && { LANGUAGE=" + Language + " " +
                                  c.Command + "; } 2>'" + Err + "' >/dev/null";
      EXPECT_NE(std::system(Command.c_str()), -1);
      EXPECT_EQ(Slurp(Err).rfind("sonoflex-cli: " + Says, 0), 0u) << c.Command << "\n"
                                                                  << Slurp(Err);
    }
  }
  EXPECT_FALSE(fs::exists(Dir / "out.wav"));
  EXPECT_FALSE(fs::exists(Dir / "six.mp3"));
}

}  // namespace

namespace {

// ---- A passage: --from and --to give the bytes the window gives for that selection.

TEST(Cli, APassageGivesTheBytesTheWindowGives) {
  TTempDir Dir;
  // Stereo 24-bit at 8000 Hz, 3 s and a partial frame: the tail stays at the end.
  TBytes Noise(6 * 24000 + 2);
  std::mt19937 Random(11);
  for (auto& b : Noise) b = static_cast<uint8_t>(Random());
  const TBytes File = Riff({Fmt(1, 2, 8000, 24), Data(Noise)});
  WriteFile(Dir / "in.wav", File);
  WriteFile(Dir / "unknown.wav", SizeUnknown(File, 0xFFFFFFFF));
  struct TPassageArgs {
    std::vector<std::string> Args;
    TPassage Frames;
  };
  const TPassageArgs Passages[] = {
      {{"--from", "0.5", "--to", "0:01.250"}, {4000, 6000}},
      {{"--from=1000f"}, {1000, 23000}},                   // to the end
      {{"--to", "2"}, {0, 16000}},                         // from the start
      {{"--from", "2.5", "--to", "9:00"}, {20000, 4000}},  // an end past the sound's: its end
      {{"--from", "4000f", "--to=1.5"}, {4000, 8000}}};
  const std::vector<std::vector<std::string>> Chains = {{"reverse"},
                                                        {"slow-down", "3"},
                                                        {"speed-up", "2", "slow-down", "5"},
                                                        {"reverse", "speed-up", "3"}};
  for (const auto& Passage : Passages) {
    for (const auto& Chain : Chains) {
      const std::string Label =
          testing::PrintToString(Passage.Args) + testing::PrintToString(Chain);
      // The window: the selection, the buttons one after another, and a save.
      const auto InWindow = [&](const char* In) {
        TFakeWindow Window;
        TMain Main(Window);
        Main.OpenFile(Dir / In);
        Main.Selection = Passage.Frames;
        for (size_t i = 0; i < Chain.size(); ++i) {
          const TOperationInfo& Operation = *FindOperation(Chain[i]);
          if (Operation.TakesFactor()) Window.Fast = Window.Slow = std::stoi(Chain[++i]);
          Main.OperationClick(Operation);
        }
        Window.WriteAnswers = {(Dir / "window.wav").string()};
        Main.SaveButtonClick();
        EXPECT_EQ(Window.Status, StatusText::Saved) << Label;
        return ReadFile(Dir / "window.wav");
      };
      const TBytes Expected = InWindow("in.wav");

      std::vector<std::string> Words = Passage.Args;
      Words.insert(Words.end(), Chain.begin(), Chain.end());
      std::vector<std::string> Args{Dir / "in.wav", Dir / "file.wav"};
      Args.insert(Args.end(), Words.begin(), Words.end());
      const TRunResult r = Cli(Dir, Args);
      ASSERT_EQ(r.Status, 0) << Label << r.Err;
      EXPECT_EQ(ReadFile(Dir / "file.wav"), Expected) << Label;
      // A pipe (spooled for a reverse, streamed otherwise), and one of unknown size.
      ASSERT_EQ(std::system(Piped(Dir / "in.wav", Words, Dir / "pipe.wav").c_str()), 0) << Label;
      EXPECT_EQ(ReadFile(Dir / "pipe.wav"), Expected) << Label;
      ASSERT_EQ(std::system(Piped(Dir / "unknown.wav", Words, Dir / "unknown-out.wav").c_str()), 0)
          << Label;
      // (Whose partial frame is lost, as the open loses it: whole frames up to the end.)
      EXPECT_EQ(ReadFile(Dir / "unknown-out.wav"), InWindow("unknown.wav")) << Label;
    }
  }
}

// A wrong passage is refused before anything is written: a command line that says no passage
// exits 2, a passage that begins past the sound's end 1, however the sound comes in.
TEST(Cli, AWrongPassageIsRefusedAndWritesNothing) {
  TTempDir Dir;
  const TBytes File = Riff({Fmt(1, 1, 8000, 16), Data(Ramp(2 * 8000))});  // 1 s
  WriteFile(Dir / "in.wav", File);
  WriteFile(Dir / "unknown.wav", SizeUnknown(File, 0));
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    const char* Says;
  };
  const TCase Cases[] = {
      {{"--from", "0.5", "--to", "0.25"},
       2,
       "The passage's end, 0.25, does not come after its start, 0.5"},
      {{"--from", "100f", "--to", "100f"}, 2, "does not come after its start"},
      {{"--from", "4000f", "--to", "0.25"}, 2, "The passage's end, 0.25, does not come"},
      {{"--to", "0"}, 2, "The passage's end, 0, does not come after its start, 0"},
      {{"--from", "1:75"}, 2, "--from: \"1:75\" is no position in a sound"},
      {{"--to", "1,5"}, 2, "--to: \"1,5\" is no position"},
      {{"--from"}, 2, "--from needs a position"},
      {{"--from", "1", "--from", "2"}, 2, "--from is given twice"},
      {{"--from", "1.0"},
       1,
       "The passage starts at frame 8000, but the sound has only 8000 frames"},
      {{"--from", "2:00", "--to", "3:00"}, 1, "starts at frame 960000"}};
  for (const TCase& c : Cases) {
    for (const char* In : {"in.wav", "unknown.wav"}) {
      std::vector<std::string> Args{Dir / In, Dir / "out.wav", "reverse"};
      Args.insert(Args.end(), c.Args.begin(), c.Args.end());
      const TRunResult r = Cli(Dir, Args);
      const std::string Label = testing::PrintToString(Args);
      EXPECT_EQ(r.Status, c.Status) << Label << r.Err;
      EXPECT_NE(r.Err.find(c.Says), std::string::npos) << Label << r.Err;
      EXPECT_FALSE(fs::exists(Dir / "out.wav")) << Label;
      // A pipe of unknown size shows its end only there, and still writes nothing.
      if (c.Status == 1) {
        std::vector<std::string> Words = c.Args;
        Words.push_back("slow-down 2");
        EXPECT_NE(std::system((Piped(Dir / In, Words, Dir / "out.wav") + " 2>/dev/null").c_str()),
                  0)
            << Label;
        EXPECT_FALSE(fs::exists(Dir / "out.wav")) << Label;
      }
    }
  }
  // In Russian as well.
  const TRunResult Ru =
      Cli(Dir, {Dir / "in.wav", Dir / "out.wav", "--from", "2.0"}, {.Env = {"LANGUAGE=ru"}});
  EXPECT_EQ(Ru.Status, 1);
  EXPECT_NE(Ru.Err.find("Отрывок начинается с кадра 16000, а в звуке только 8000 кадров"),
            std::string::npos)
      << Ru.Err;
}

// Decimals, semitones and an operation's option from the command line; the same bytes every run
// and from a pipe as from the file.
TEST(Cli, SpeedTempoAndPitchTakeDecimalsAndGiveTheSameBytesFromAPipe) {
  TTempDir Dir;
  std::mt19937 Random(29);
  TBytes Noise(4 * 30000);
  for (auto& b : Noise) b = static_cast<uint8_t>(Random() % 64);
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 44100, 16), Data(Noise)}));
  const std::vector<std::string> Chains[] = {
      {"speed", "0.75"}, {"speed", "-3st"}, {"tempo", "1.5"}, {"pitch", "-2", "--formants"}};
  for (const auto& Chain : Chains) {
    const std::string Label = testing::PrintToString(Chain);
    std::vector<std::string> Args{Dir / "in.wav", Dir / "a.wav"};
    Args.insert(Args.end(), Chain.begin(), Chain.end());
    const TRunResult First = Cli(Dir, Args);
    ASSERT_EQ(First.Status, 0) << Label << First.Err;
    Args[1] = Dir / "b.wav";
    ASSERT_EQ(Cli(Dir, Args).Status, 0) << Label;
    EXPECT_TRUE(ReadFile(Dir / "a.wav") == ReadFile(Dir / "b.wav")) << Label;
    std::string Pipe = "cat '" + (Dir / "in.wav").string() + "' | LANGUAGE= LC_ALL=C " +
                       SONOFLEX_CLI + " - '" + (Dir / "pipe.wav").string() + "'";
    for (const auto& Word : Chain) Pipe += " " + Word;
    ASSERT_EQ(std::system(Pipe.c_str()), 0) << Label;
    EXPECT_TRUE(ReadFile(Dir / "pipe.wav") == ReadFile(Dir / "a.wav")) << Label;
  }
  // The option changes the result; without it the same factor gives other bytes.
  ASSERT_EQ(Cli(Dir, {Dir / "in.wav", Dir / "plain.wav", "pitch", "-2"}).Status, 0);
  EXPECT_FALSE(ReadFile(Dir / "plain.wav") == ReadFile(Dir / "a.wav"));
  // A comma, a factor out of range, an option of another row or without its row are refused.
  for (const std::vector<std::string>& Wrong : {std::vector<std::string>{"speed", "0,75"},
                                                {"speed", "5"},
                                                {"tempo", "-3st"},
                                                {"pitch", "13"},
                                                {"speed", "2", "--formants"},
                                                {"--formants"}}) {
    std::vector<std::string> Args{Dir / "in.wav", Dir / "wrong.wav"};
    Args.insert(Args.end(), Wrong.begin(), Wrong.end());
    const TRunResult r = Cli(Dir, Args);
    EXPECT_EQ(r.Status, 2) << testing::PrintToString(Wrong) << r.Err;
    EXPECT_FALSE(fs::exists(Dir / "wrong.wav"));
  }
  EXPECT_NE(Cli(Dir, {"--help"}).Out.find("--formants"), std::string::npos);
}

}  // namespace

namespace {

// ---- A rate the output's type lacks: resampled to the nearest one it holds.

// A tone of Frequency Hz at half scale, 16-bit mono, Seconds long at Rate.
TBytes Tone(uint32_t Rate, double Frequency, double Seconds) {
  TBytes Bytes;
  const auto Frames = static_cast<size_t>(Seconds * Rate);
  for (size_t i = 0; i < Frames; ++i) {
    const double v = 0.5 * std::sin(2 * M_PI * Frequency * static_cast<double>(i) / Rate);
    Put16(Bytes, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767))));
  }
  return Riff({Fmt(1, 1, Rate, 16), Data(Bytes)});
}

// The first channel of File as ffmpeg decodes it, and its rate as ffprobe reads it.
struct TDecoded {
  std::vector<float> Samples;
  uint32_t Rate = 0;
};
TDecoded Decode(const TTempDir& Dir, const fs::path& File) {
  TDecoded d;
  const TRunResult Probe = RunProgram(
      {"ffprobe", "-v", "error", "-show_entries", "stream=sample_rate", "-of", "csv=p=0", File},
      Dir.Path);
  d.Rate = static_cast<uint32_t>(std::atoi(Probe.Out.c_str()));
  const fs::path Raw = Dir / "decoded.f32";
  const TRunResult r = RunProgram(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", File, "-ac", "1", "-f", "f32le", Raw},
      Dir.Path);
  const TBytes Bytes = ReadFile(Raw);
  d.Samples.resize(Bytes.size() / 4);
  std::memcpy(d.Samples.data(), Bytes.data(), d.Samples.size() * 4);
  return d;
}

// The level (dBFS) of Frequency in the second of x from At, through a Hann window.
double LevelAt(const std::vector<float>& x, size_t At, uint32_t Rate, double Frequency) {
  double Re = 0, Im = 0, Gain = 0;
  for (size_t n = 0; n < Rate && At + n < x.size(); ++n) {
    const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(n) / Rate);
    const double p = 2 * M_PI * Frequency * static_cast<double>(n) / Rate;
    Re += w * x[At + n] * std::cos(p);
    Im -= w * x[At + n] * std::sin(p);
    Gain += w;
  }
  return 20 * std::log10(2 * std::hypot(Re, Im) / Gain + 1e-30);
}

TEST(Cli, ATypeThatLacksTheRateGetsTheSoundResampled) {
  for (const char* Tool : {"ffmpeg", "ffprobe"}) {
    if (!HaveProgram(Tool)) {
      if (ToolsRequired()) FAIL() << Tool << " is not installed";
      GTEST_SKIP() << Tool << " is not installed";
    }
  }
  TTempDir Dir;
  struct TCase {
    uint32_t From;
    const char* Out;
    uint32_t To;
    const char* Type;
  };
  // Opus to 48 kHz, as opusenc; MP3 upward where LAME holds a higher rate, else to its highest.
  for (const TCase& c :
       {TCase{44100, "cd.opus", 48000, "Opus"}, TCase{22050, "half.opus", 48000, "Opus"},
        TCase{37800, "odd.mp3", 44100, "MP3"}, TCase{96000, "high.mp3", 48000, "MP3"}}) {
    WriteFile(Dir / "tone.wav", Tone(c.From, 1000, 2));
    const TRunResult r = Cli(Dir, {Dir / "tone.wav", Dir / c.Out});
    ASSERT_EQ(r.Status, 0) << c.Out << r.Err;
    EXPECT_EQ(r.Err, "sonoflex-cli: " + (Dir / c.Out).string() + ": resampled from " +
                         std::to_string(c.From) + " Hz to " + std::to_string(c.To) + " Hz, as " +
                         c.Type + " does not hold " + std::to_string(c.From) + " Hz\n");
    const TDecoded d = Decode(Dir, Dir / c.Out);
    EXPECT_EQ(d.Rate, c.To) << c.Out;
    // Two seconds at the new rate, to the frame: the decoders take off the encoders' delay.
    EXPECT_EQ(d.Samples.size(), 2 * c.To) << c.Out;
    // The tone stays at 1 kHz and at its level; a relabelled rate would move it to
    // 1000 x To / From Hz, and a poor filter would leave images of it.
    const size_t At = c.To / 2;
    const double Tone = LevelAt(d.Samples, At, c.To, 1000);
    EXPECT_NEAR(Tone, -6, 0.5) << c.Out;
    EXPECT_LT(LevelAt(d.Samples, At, c.To, 1000.0 * c.To / c.From), Tone - 60) << c.Out;
    for (const double Off : {-3.0, 3.0}) {
      EXPECT_LT(LevelAt(d.Samples, At, c.To, 1000 + Off), Tone - 20) << c.Out << " " << Off;
    }

    // The window's save resamples the same way, and its status line says so.
    TFakeWindow Window;
    TMain Main(Window);
    Main.OpenFile(Dir / "tone.wav");
    const std::string Saved = (Dir / ("window-" + std::string(c.Out))).string();
    Window.WriteAnswers = {Saved};
    Main.SaveButtonClick();
    EXPECT_EQ(Window.Status, std::string(StatusText::Saved) + "; звук передискретизирован с " +
                                 std::to_string(c.From) + " Гц на " + std::to_string(c.To) +
                                 " Гц: " + c.Type + " не хранит " + std::to_string(c.From) + " Гц");
    EXPECT_EQ(Decode(Dir, Saved).Samples, d.Samples) << c.Out;
  }
  // In Russian too, and on standard output.
  WriteFile(Dir / "tone.wav", Tone(44100, 1000, 0.5));
  const std::string Piped = std::string("LANGUAGE=ru ") + SONOFLEX_CLI + " '" +
                            (Dir / "tone.wav").string() + "' - --type opus 2>'" +
                            (Dir / "err").string() + "' | cat > '" + (Dir / "piped.opus").string() +
                            "'";
  ASSERT_EQ(std::system(Piped.c_str()), 0);
  EXPECT_EQ(Slurp(Dir / "err"),
            "sonoflex-cli: стандартный вывод: звук передискретизирован с 44100 Гц на 48000 Гц: "
            "Opus не хранит 44100 Гц\n");
  EXPECT_EQ(Decode(Dir, Dir / "piped.opus").Samples.size(), 24000u);

  // Channels beyond what a type holds stay refused, naming the output and the types that
  // would hold them, Opus at its own rate among them.
  WriteFile(Dir / "six.wav", Riff({Fmt(1, 6, 44100, 16), Data(TBytes(12 * 4410))}));
  const TRunResult Six = Cli(Dir, {Dir / "six.wav", Dir / "six.mp3"});
  EXPECT_EQ(Six.Status, 1);
  EXPECT_EQ(Six.Err, "sonoflex-cli: " + (Dir / "six.mp3").string() +
                         ": MP3 cannot hold 6 channels: it takes at most 2; WAVE, FLAC, Ogg "
                         "Vorbis, Opus, AIFF can hold it\n");
  EXPECT_FALSE(fs::exists(Dir / "six.mp3"));
}

// Tempo and pitch of a passage of a steady tone: the passage's frames keep the tone's level up
// to its edges, where the untouched frames go on at the same level, with no silence inside;
// every 10 ms of the result within 1 dB of the tone, those that end or begin at an edge too.
// A pipe gives the same bytes.
TEST(Cli, TempoAndPitchOfAPassageKeepItsLevelToItsEdges) {
  TTempDir Dir;
  constexpr uint32_t Rate = 44100;
  TBytes Tone;
  for (uint32_t i = 0; i < 3 * Rate; ++i) {
    const auto v = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 440 * i / Rate)));
    Put16(Tone, static_cast<uint16_t>(v));
  }
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, Rate, 16), Data(Tone)}));
  const std::vector<std::string> Chains[] = {
      {"tempo", "1.5"}, {"tempo", "0.8"}, {"pitch", "-2"}, {"pitch", "5"}};
  for (const auto& Chain : Chains) {
    const std::string Label = testing::PrintToString(Chain);
    std::vector<std::string> Words{"--from", "1", "--to", "2"};
    Words.insert(Words.end(), Chain.begin(), Chain.end());
    std::vector<std::string> Args{Dir / "in.wav", Dir / "out.wav"};
    Args.insert(Args.end(), Words.begin(), Words.end());
    const TRunResult r = Cli(Dir, Args);
    ASSERT_EQ(r.Status, 0) << Label << r.Err;
    const TBytes Out = ReadFile(Dir / "out.wav");
    std::vector<double> x((Out.size() - 44) / 2);
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = static_cast<int16_t>(Out[44 + 2 * i] | Out[45 + 2 * i] << 8) / 16384.0;
    }
    const double K = Chain[0] == "tempo" ? std::stod(Chain[1]) : 1;
    const auto Middle = static_cast<size_t>(std::nearbyint(Rate / K));
    ASSERT_EQ(x.size(), 2 * Rate + Middle) << Label;
    size_t Longest = 0;
    for (size_t i = 0, Run = 0; i < x.size(); ++i) {
      Longest = std::max(Longest, Run = x[i] == 0 ? Run + 1 : 0);
    }
    EXPECT_LE(Longest, 2u) << Label;
    // Windows from the start, and from each edge on both sides of it.
    constexpr size_t Window = Rate / 100;
    std::vector<size_t> Starts;
    for (size_t At = 0; At + Window <= x.size(); At += Window) Starts.push_back(At);
    for (const size_t Edge : {size_t{Rate}, Rate + Middle}) {
      Starts.push_back(Edge - Window);
      Starts.push_back(Edge);
    }
    for (const size_t At : Starts) {
      double Sum = 0;
      for (size_t i = At; i < At + Window; ++i) Sum += x[i] * x[i];
      // A sine of amplitude 1 has a mean square of 1/2.
      EXPECT_NEAR(10 * std::log10(Sum / Window * 2 + 1e-30), 0, 1) << Label << " at " << At;
    }
    ASSERT_EQ(std::system(Piped(Dir / "in.wav", Words, Dir / "pipe.wav").c_str()), 0) << Label;
    EXPECT_TRUE(ReadFile(Dir / "pipe.wav") == Out) << Label;
  }
}

}  // namespace

namespace {

// Rubber Band holds some 2 MB a channel: a sound with more channels than the memory there is
// holds for it is refused before anything is made, with both figures, not killed halfway.
TEST(Cli, TempoOfMoreChannelsThanMemoryHoldsIsRefusedWithBothFigures) {
  TTempDir Dir;
  // 65535 channels of 8 bits at 8 kHz, 8 frames: the library would want some 62 GB.
  constexpr uint16_t Channels = 65535;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, Channels, 8000, 8), Data(TBytes(8 * Channels, 128))}));
  if (MemoryFigures().Available > uint64_t{64} << 30) GTEST_SKIP() << "the machine has 64 GB free";
  for (const char* Word : {"tempo", "pitch"}) {
    const TRunResult r = Cli(Dir, {Dir / "in.wav", Dir / "out.wav", Word, "2"});
    EXPECT_EQ(r.Status, 1) << Word;
    EXPECT_NE(r.Err.find("MB of memory are needed, and only"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(Dir / "out.wav")) << Word;
  }
}

}  // namespace
