#include "wave/PCM_Format.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <stdexcept>

#include "sound/Progress.h"
#include "tests/RecordingSink.h"
#include "tests/WaveBuilder.h"

using namespace wave_builder;
namespace fs = std::filesystem;

namespace {

TSoundData Load(const fs::path& Path) {
  TRecordingSink Sink;
  TSoundData s;
  TPCMFile::CreateFromFile(Path).ReadSound(s, Sink);
  return s;
}

std::string LoadError(const fs::path& Path, TSoundData& s) {
  TRecordingSink Sink;
  try {
    TPCMFile::CreateFromFile(Path).ReadSound(s, Sink);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

void Save(const fs::path& Path, const TSoundData& s) {
  TRecordingSink Sink;
  TPCMFile::CreateFromSound(Path, s, Sink);
}

// ---- Reading the layouts real writers produce.

struct TLayout {
  const char* Name;
  std::vector<TChunk> Chunks;
  uint16_t Channels, Bits;
  TBytes Samples;
};

void PrintTo(const TLayout& l, std::ostream* os) {
  *os << l.Name;
}

class AcceptedLayout : public testing::TestWithParam<TLayout> {};

TEST_P(AcceptedLayout, ReadsFormatAndSampleBytes) {
  const TLayout& l = GetParam();
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff(l.Chunks));
  const TSoundData s = Load(Dir / "in.wav");
  EXPECT_EQ(s.Channels, l.Channels);
  EXPECT_EQ(s.SampleRate, 8000u);
  EXPECT_EQ(s.BitsPerSample, l.Bits);
  EXPECT_EQ(s.Data, l.Samples);
}

const TBytes S = Ramp(48);
const TBytes Odd = Ramp(9);

INSTANTIATE_TEST_SUITE_P(
    RealWriters, AcceptedLayout,
    testing::Values(
        TLayout{"sox_8bit", {Fmt(1, 1, 8000, 8), Data(S)}, 1, 8, S},
        TLayout{"sox_16bit_stereo", {Fmt(1, 2, 8000, 16), Data(S)}, 2, 16, S},
        TLayout{
            "sox_24bit_extensible_fact", {FmtExtensible(2, 8000, 24), Fact(8), Data(S)}, 2, 24, S},
        TLayout{"sox_32bit_extensible_fact",
                {FmtExtensible(1, 8000, 32, 1, 4), Fact(12), Data(S)},
                1,
                32,
                S},
        TLayout{"sox_6ch_extensible",
                {FmtExtensible(6, 8000, 16, 1, 0x3F), Fact(4), Data(S)},
                6,
                16,
                S},
        TLayout{"ffmpeg_list", {Fmt(1, 1, 8000, 16), ListInfo(), Data(S)}, 1, 16, S},
        TLayout{"ffmpeg_6ch_extensible_list",
                {FmtExtensible(6, 8000, 16, 1, 0x3F), ListInfo(), Data(S)},
                6,
                16,
                S},
        TLayout{
            "fmt18_fact_list", {Fmt(1, 2, 8000, 16, 2), Fact(12), ListInfo(), Data(S)}, 2, 16, S},
        TLayout{"junk_before_fmt", {{"JUNK", TBytes(28)}, Fmt(1, 1, 8000, 8), Data(S)}, 1, 8, S},
        TLayout{"odd_chunk_padded", {Fmt(1, 1, 8000, 8), {"bext", Ramp(7)}, Data(S)}, 1, 8, S},
        TLayout{"many_chunks",
                {{"JUNK", TBytes(4)},
                 Fmt(1, 1, 8000, 16),
                 {"cue ", TBytes(28)},
                 {"LIST", Ramp(3)},
                 {"smpl", TBytes(60)},
                 {"data", S}},
                1,
                16,
                S},
        TLayout{"second_fmt_ignored", {Fmt(1, 1, 8000, 8), Fmt(3, 2, 8000, 32), Data(S)}, 1, 8, S},
        TLayout{"after_data_ignored", {Fmt(1, 1, 8000, 8), Data(Odd), ListInfo()}, 1, 8, Odd},
        TLayout{"12bit", {Fmt(1, 2, 8000, 12), Data(S)}, 2, 12, S},
        TLayout{"empty_data", {Fmt(1, 2, 8000, 16), Data({})}, 2, 16, {}}),
    [](const auto& i) { return std::string(i.param.Name); });

TEST(PCMFile, TheRiffSizeFieldIsNotTrusted) {
  for (uint32_t RiffSize : {0u, 4u, 0xFFFFFFFFu}) {
    TTempDir Dir;
    WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 8), Data(S)}, "RIFF", "WAVE", RiffSize));
    EXPECT_EQ(Load(Dir / "in.wav").Data, S) << RiffSize;
  }
}

TEST(PCMFile, ReadOnlyFilesOpen) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 8), Data(S)}));
  fs::permissions(Dir / "in.wav", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(Load(Dir / "in.wav").Data, S);
}

// ---- Refusing everything else, before anything changes.

struct TRefusal {
  const char* Name;
  TBytes File;
  const char* Message;  // a part of the message
};

void PrintTo(const TRefusal& r, std::ostream* os) {
  *os << r.Name;
}

class RefusedFile : public testing::TestWithParam<TRefusal> {};

TEST_P(RefusedFile, SaysWhyAndLeavesTheSoundAlone) {
  const TRefusal& r = GetParam();
  TTempDir Dir;
  WriteFile(Dir / "in.wav", r.File);
  TSoundData s{2, 44100, 16, {1, 2, 3, 4}};
  EXPECT_NE(LoadError(Dir / "in.wav", s).find(r.Message), std::string::npos)
      << LoadError(Dir / "in.wav", s);
  EXPECT_EQ(s.Channels, 2);
  EXPECT_EQ(s.SampleRate, 44100u);
  EXPECT_EQ(s.BitsPerSample, 16);
  EXPECT_EQ(s.Data, (TBytes{1, 2, 3, 4}));
}

TBytes Prefix(const TBytes& b, size_t n) {
  return TBytes(b.begin(), b.begin() + n);
}
const TBytes Good = Riff({Fmt(1, 1, 8000, 16), Data(S)});

TChunk Claiming(TChunk c, uint32_t Size) {
  c.SizeField = Size;
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, RefusedFile,
    testing::Values(
        TRefusal{"empty", {}, "слишком короткий для файла WAVE: 0 байт"},
        TRefusal{"eleven_bytes", Prefix(Good, 11), "слишком короткий"},
        TRefusal{"ogg", Riff({}, "OggS", "WAVE"), "начинается с «OggS» вместо «RIFF»"},
        TRefusal{"rifx", Riff({Fmt(1, 1, 8000, 16), Data(S)}, "RIFX"), "RIFX"},
        TRefusal{"rf64", Riff({Fmt(1, 1, 8000, 16), Data(S)}, "RF64"), "RF64"},
        TRefusal{"avi", Riff({}, "RIFF", "AVI "), "тип «AVI »"},
        TRefusal{"no_chunks", Riff({}), "нет блока формата"},
        TRefusal{"no_fmt", Riff({{"LIST", TBytes(4)}, Data(S)}), "раньше блока формата"},
        TRefusal{"short_fmt", Riff({{"fmt ", TBytes(14)}, Data(S)}), "14 байт вместо не менее 16"},
        TRefusal{"truncated_fmt", Prefix(Good, 30), "Stream read error"},
        TRefusal{"data_before_fmt", Riff({Data(S), Fmt(1, 1, 8000, 16)}), "раньше блока формата"},
        TRefusal{"no_data", Riff({Fmt(1, 1, 8000, 16), ListInfo()}), "нет блока данных"},
        TRefusal{"chunk_past_the_end", Riff({Fmt(1, 1, 8000, 16), Claiming({"LIST", {}}, 999)}),
                 "нет блока данных"},
        TRefusal{"float", Riff({Fmt(3, 1, 8000, 32), Data(S)}),
                 "FormatTag = 3 (0x0003, IEEE float"},
        TRefusal{"alaw", Riff({Fmt(6, 1, 8000, 8, 2), Fact(48), Data(S)}),
                 "FormatTag = 6 (0x0006, A-law"},
        TRefusal{"mulaw", Riff({Fmt(7, 1, 8000, 8, 2), Fact(48), Data(S)}), "(0x0007, µ-law"},
        TRefusal{"ms_adpcm", Riff({Fmt(2, 1, 8000, 4, 34), Data(S)}), "Microsoft ADPCM"},
        TRefusal{"ima_adpcm", Riff({Fmt(0x11, 1, 8000, 4, 4), Data(S)}), "IMA ADPCM"},
        TRefusal{"mp3", Riff({Fmt(0x55, 1, 8000, 0, 14), Data(S)}), "MPEG Layer 3"},
        TRefusal{"extensible_float", Riff({FmtExtensible(1, 8000, 32, 3), Fact(12), Data(S)}),
                 "подформатом 00000003-0000-0010-8000-00AA00389B71 (IEEE float"},
        TRefusal{"extensible_without_guid", Riff({Fmt(0xFFFE, 1, 8000, 16, 2), Data(S)}),
                 "короче 40 байт"},
        TRefusal{"zero_channels", Riff({Fmt(1, 0, 8000, 16), Data(S)}), "Channels = 0"},
        TRefusal{"four_bits", Riff({Fmt(1, 1, 8000, 4), Data(S)}), "BitsPerSample = 4 "},
        TRefusal{"forty_bits", Riff({Fmt(1, 1, 8000, 40), Data(S)}), "BitsPerSample = 40 "},
        TRefusal{"data_claims_4_gb", Riff({Fmt(1, 1, 8000, 16), Claiming(Data(S), 0xFFFFFFF0)}),
                 "Stream read error"},
        TRefusal{"data_one_byte_short", Riff({Fmt(1, 1, 8000, 16), Claiming(Data(S), 49)}),
                 "Stream read error"}),
    [](const auto& i) { return std::string(i.param.Name); });

TEST(PCMFile, OnlyRegularFilesOpen) {
  TTempDir Dir;
  TSoundData s;
  EXPECT_EQ(LoadError(Dir / "missing.wav", s),
            "Cannot open file " + (Dir / "missing.wav").string());
  EXPECT_EQ(LoadError(Dir.Path, s), "Cannot open file " + Dir.Path.string());
  // A named pipe with no writer would block a plain open for ever.
  ASSERT_EQ(mkfifo((Dir / "pipe.wav").c_str(), 0644), 0);
  EXPECT_EQ(LoadError(Dir / "pipe.wav", s), "Cannot open file " + (Dir / "pipe.wav").string());
}

TEST(PCMFile, AReadThatFailsHalfwayLeavesTheSoundAsItWas) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Data(Ramp(400000))}));
  TPCMFile File = TPCMFile::CreateFromFile(Dir / "in.wav");
  fs::resize_file(Dir / "in.wav", 200000);  // the file shrinks after its header was read
  TSoundData s{1, 22050, 8, {9, 9, 9}};
  TRecordingSink Sink;
  EXPECT_THROW(
      {
        try {
          File.ReadSound(s, Sink);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Stream read error");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(s.Channels, 1);
  EXPECT_EQ(s.SampleRate, 22050u);
  EXPECT_EQ(s.BitsPerSample, 8);
  EXPECT_EQ(s.Data, (TBytes{9, 9, 9}));
}

TEST(PCMFile, ReadingShowsEveryPercentage) {
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Data(Ramp(1 << 20))}));
  TRecordingSink Sink;
  TSoundData s;
  TPCMFile::CreateFromFile(Dir / "in.wav").ReadSound(s, Sink);
  std::vector<int> All(101);
  std::iota(All.begin(), All.end(), 0);
  EXPECT_EQ(Sink.Shown, All);
  EXPECT_EQ(s.Data, Ramp(1 << 20));
}

// ---- Writing.

TEST(PCMFile, WritesThePlainHeader) {
  TTempDir Dir;
  Save(Dir / "out.wav", TSoundData{1, 8000, 16, {0x38, 0xFF, 0x10, 0x00}});
  EXPECT_EQ(ReadFile(Dir / "out.wav"),
            (TBytes{0x52, 0x49, 0x46, 0x46, 0x28, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,
                    0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
                    0x40, 0x1F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00,
                    0x64, 0x61, 0x74, 0x61, 0x04, 0x00, 0x00, 0x00, 0x38, 0xFF, 0x10, 0x00}));
}

TEST(PCMFile, BlockAlignCountsWholeBytes) {
  TTempDir Dir;
  Save(Dir / "out.wav", TSoundData{2, 11025, 12, Ramp(8)});
  const TBytes b = ReadFile(Dir / "out.wav");
  EXPECT_EQ(b[32], 4);                                     // BlockAlign
  EXPECT_EQ(b[28] | b[29] << 8 | b[30] << 16, 4 * 11025);  // ByteRate
}

TEST(PCMFile, AnEmptySoundWritesJustTheHeader) {
  TTempDir Dir;
  Save(Dir / "out.wav", TSoundData{2, 44100, 16, {}});
  const TBytes b = ReadFile(Dir / "out.wav");
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(b[4], 36);
  EXPECT_EQ(b[40] | b[41] | b[42] | b[43], 0);
}

TEST(PCMFile, WhatIsWrittenReadsBackTheSame) {
  TTempDir Dir;
  for (const TSoundData& s : {TSoundData{1, 8000, 8, Ramp(7)}, TSoundData{6, 96000, 24, Ramp(36)},
                              TSoundData{2, 44100, 32, Ramp(16)}}) {
    Save(Dir / "out.wav", s);
    const TSoundData t = Load(Dir / "out.wav");
    EXPECT_EQ(t.Channels, s.Channels);
    EXPECT_EQ(t.SampleRate, s.SampleRate);
    EXPECT_EQ(t.BitsPerSample, s.BitsPerSample);
    EXPECT_EQ(t.Data, s.Data);
  }
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"out.wav"});
}

TEST(PCMFile, SoundsTooLargeForAWaveFileAreRefused) {
  EXPECT_NO_THROW(CheckWaveDataSize(4294967259ull));
  EXPECT_THROW(CheckWaveDataSize(4294967260ull), std::runtime_error);
}

TEST(PCMFile, ASaveReplacesTheFileTheLinkPointsTo) {
  TTempDir Dir;
  WriteFile(Dir / "real.wav", {1, 2, 3});
  fs::create_symlink("real.wav", Dir / "link.wav");
  fs::permissions(Dir / "real.wav", fs::perms(0640));
  Save(Dir / "link.wav", TSoundData{1, 8000, 8, Ramp(5)});
  EXPECT_TRUE(fs::is_symlink(Dir / "link.wav"));
  EXPECT_EQ(ReadFile(Dir / "real.wav").size(), 49u);
  EXPECT_EQ(fs::status(Dir / "real.wav").permissions(), fs::perms(0640));
  EXPECT_EQ(Dir.Names(), (std::vector<std::string>{"link.wav", "real.wav"}));
}

TEST(PCMFile, ANewFileGetsTheUsualPermissions) {
  TTempDir Dir;
  const mode_t Old = umask(022);
  Save(Dir / "new.wav", TSoundData{1, 8000, 8, Ramp(5)});
  umask(Old);
  EXPECT_EQ(fs::status(Dir / "new.wav").permissions(), fs::perms(0644));
}

// A save that fails leaves an existing file exactly as it was and no temporary file behind.
class FailedSave : public testing::Test {
 protected:
  void SetUp() override { WriteFile(Dir / "old.wav", Old); }
  void ExpectUntouched() {
    EXPECT_EQ(ReadFile(Dir / "old.wav"), Old);
    EXPECT_EQ(Dir.Names(), Expected);
  }
  TTempDir Dir;
  const TBytes Old = Riff({Fmt(1, 1, 8000, 8), Data(Ramp(100))});
  std::vector<std::string> Expected{"old.wav"};
};

TEST_F(FailedSave, WhenTheDiskFillsUp) {
  // A child process whose files may not grow beyond 4 KiB, as on a full disk.
  const pid_t Child = fork();
  if (Child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &Limit);
    try {
      Save(Dir / "old.wav", TSoundData{1, 8000, 8, Ramp(100000)});
    } catch (const std::runtime_error& e) {
      _exit(std::string(e.what()) == "Stream write error" ? 42 : 1);
    }
    _exit(0);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 42);
  ExpectUntouched();
}

TEST_F(FailedSave, WhenTheTargetIsAFolder) {
  fs::create_directory(Dir / "folder.wav");
  Expected = {"folder.wav", "old.wav"};
  EXPECT_THROW(Save(Dir / "folder.wav", TSoundData{1, 8000, 8, Ramp(10)}), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(Dir / "folder.wav"));
  ExpectUntouched();
}

TEST_F(FailedSave, WhenTheFolderIsMissing) {
  try {
    Save(Dir / "missing" / "new.wav", TSoundData{1, 8000, 8, Ramp(10)});
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Cannot create file " + (Dir / "missing" / "new.wav").string());
  }
  ExpectUntouched();
}

}  // namespace
