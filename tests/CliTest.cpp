#include <gtest/gtest.h>

#include <filesystem>

#include "sonoflex/Version.h"
#include "tests/Subprocess.h"
#include "tests/WaveBuilder.h"

using namespace wave_builder;
namespace fs = std::filesystem;

namespace {

TRunResult Cli(const TTempDir& Dir, std::vector<std::string> Args) {
  Args.insert(Args.begin(), SONOFLEX_CLI);
  return RunProgram(Args, Dir.Path);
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
  WriteFile(Dir / "float.wav", Riff({Fmt(3, 1, 8000, 32), Data(Samples)}));
  WriteFile(Dir / "old.wav", {1, 2, 3});
  for (const char* Out : {"new.wav", "old.wav"}) {
    const TRunResult r = Cli(Dir, {Dir / "float.wav", Dir / Out});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("FormatTag = 3"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out, "");
  }
  EXPECT_EQ(ReadFile(Dir / "old.wav"), (TBytes{1, 2, 3}));
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"float.wav", "old.wav"}));

  const TRunResult Missing = Cli(Dir, {Dir / "missing.wav", Dir / "new.wav"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("Cannot open file"), std::string::npos);
  EXPECT_FALSE(fs::exists(Dir / "new.wav"));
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
                                                                {In, Out, "speed-up", "22"}}) {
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
       {"Usage: sonoflex-cli INPUT OUTPUT", "speed-up K", "slow-down K", "reverse", "Example:"}) {
    EXPECT_NE(r.Out.find(Part), std::string::npos) << Part;
  }
  EXPECT_EQ(r.Err, "");
}

TEST(Cli, VersionGoesToStandardOutput) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 8), Data(Samples)}));
  for (const auto& Args : std::vector<std::vector<std::string>>{
           {"--version"}, {Dir / "in.wav", Dir / "out.wav", "--version"}, {"--version", "x"}}) {
    const TRunResult r = Cli(Dir, Args);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, "sonoflex-cli " SONOFLEX_VERSION "\n");
    EXPECT_EQ(r.Err, "");
  }
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"in.wav"});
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
  if (!HaveProgram(t.Command[0])) GTEST_SKIP() << t.Command[0] << " is not installed";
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
