#include "wave/PCM_Format.h"
#include "wave/ReplacingFile.h"
#include "wave/SoundFiles.h"
#include "wave/WaveReader.h"
#include "wave/WaveWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <thread>
#include <variant>

#include "messages/ErrorText.h"
#include "sound/Errors.h"
#include "sound/Progress.h"
#include "sound/SampleBuffer.h"
#include "tests/RecordingSink.h"
#include "tests/SmallDisk.h"
#include "tests/Subprocess.h"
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

// The window's text for an error: the message, and the reason after a "|".
std::string Describe(const ESonoflexError& e) {
  const std::string Reason = ErrorReason(e.Error, TLanguage::Russian);
  return ErrorMessage(e.Error, TLanguage::Russian) + (Reason.empty() ? "" : " | " + Reason);
}

std::string LoadError(const fs::path& Path, TSoundData& s) {
  TRecordingSink Sink;
  try {
    TPCMFile::CreateFromFile(Path).ReadSound(s, Sink);
  } catch (const ESonoflexError& e) {
    return Describe(e);
  }
  return "no error";
}

// The same, read as "cat in.wav | sonoflex-cli - ..." reads it: from a pipe on standard input.
// The file goes into the pipe whole before the reading starts, in a pipe made large enough.
std::string PipeLoadError(const TBytes& File, TSoundData& s) {
  int Pipe[2];
  if (pipe(Pipe) != 0) return "no pipe";
  if (File.size() > 65536 && fcntl(Pipe[1], F_SETPIPE_SZ, static_cast<int>(File.size())) < 0) {
    close(Pipe[0]);
    close(Pipe[1]);
    return "the file does not fit the pipe";
  }
  const bool Fits = write(Pipe[1], File.data(), File.size()) == static_cast<ssize_t>(File.size());
  close(Pipe[1]);
  const int Saved = dup(STDIN_FILENO);
  dup2(Pipe[0], STDIN_FILENO);
  close(Pipe[0]);
  std::string Error = "no error";
  try {
    TRecordingSink Sink;
    OpenSoundFile("-", TInput::StandardInput)->ReadSound(s, Sink);
  } catch (const ESonoflexError& e) {
    Error = Describe(e);
  }
  dup2(Saved, STDIN_FILENO);
  close(Saved);
  return Fits ? Error : "the file does not fit the pipe";
}

std::string SaveError(const fs::path& Path, const TSoundData& s) {
  TRecordingSink Sink;
  try {
    TPCMFile::CreateFromSound(Path, s, Sink);
  } catch (const ESonoflexError& e) {
    return Describe(e);
  }
  return "no error";
}

// Runs Body in a child process as an ordinary user (nobody, when the suite runs as root) and
// returns its exit status; Dir is opened up to that user first.
int AsOrdinaryUser(const fs::path& Dir, const std::function<int()>& Body) {
  fs::permissions(Dir, fs::perms::all);
  const pid_t Child = fork();
  if (Child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(Body());
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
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
  TSampleType Type = TSampleType::Integer;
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
  EXPECT_EQ(s.SampleType, l.Type);
  EXPECT_EQ(s.Data, l.Samples);
  // A pipe walks the chunks as the file does.
  TSoundData p;
  EXPECT_EQ(PipeLoadError(Riff(l.Chunks), p), "no error");
  EXPECT_EQ(p.Channels, l.Channels);
  EXPECT_EQ(p.BitsPerSample, l.Bits);
  EXPECT_EQ(p.SampleType, l.Type);
  EXPECT_EQ(p.Data, l.Samples);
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
        // Some writers leave out the pad byte after an odd chunk.
        TLayout{"odd_list_unpadded",
                {Fmt(1, 1, 8000, 8), Unpadded({"LIST", Ramp(3)}), Data(S)},
                1,
                8,
                S},
        TLayout{"odd_junk_unpadded_before_fmt",
                {Unpadded({"JUNK", Ramp(5)}), Fmt(1, 1, 8000, 8), Data(S)},
                1,
                8,
                S},
        // A pad byte that is not 0 is still a pad byte.
        TLayout{"odd_chunk_pad_not_zero",
                {Fmt(1, 1, 8000, 8), Claiming({"bext", {1, 2, 3, 0xFF}}, 3), Data(S)},
                1,
                8,
                S},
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
        // The same format again, in an 18-byte chunk: nothing to choose between.
        TLayout{
            "second_fmt_the_same", {Fmt(1, 1, 8000, 8), Fmt(1, 1, 8000, 8, 2), Data(S)}, 1, 8, S},
        TLayout{"after_data_ignored", {Fmt(1, 1, 8000, 8), Data(Odd), ListInfo()}, 1, 8, Odd},
        // Odd data: its pad byte is no sample, and a file that ends without it is whole.
        TLayout{"odd_data_padded", {Fmt(1, 1, 8000, 8), Data(Odd)}, 1, 8, Odd},
        TLayout{"odd_data_unpadded", {Fmt(1, 1, 8000, 8), Unpadded(Data(Odd))}, 1, 8, Odd},
        TLayout{"12bit", {Fmt(1, 2, 8000, 12), Data(S)}, 2, 12, S},
        // Floating point: sox's fmt of 18 bytes with a fact chunk, ffmpeg's extensible one, and
        // the plain 16-byte chunk older writers leave.
        TLayout{"sox_float32",
                {Fmt(3, 1, 8000, 32, 2), Fact(12), Data(S)},
                1,
                32,
                S,
                TSampleType::Float},
        TLayout{
            "plain_float64_stereo", {Fmt(3, 2, 8000, 64), Data(S)}, 2, 64, S, TSampleType::Float},
        TLayout{"ffmpeg_float32_extensible_fact_list",
                {FmtExtensible(2, 8000, 32, 3), Fact(6), ListInfo(), Data(S)},
                2,
                32,
                S,
                TSampleType::Float},
        TLayout{"float64_extensible",
                {FmtExtensible(3, 8000, 64, 3, 0x7), Data(S)},
                3,
                64,
                S,
                TSampleType::Float},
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
  // Read-only for everyone, and read by a user who may not write it whoever runs the suite.
  EXPECT_EQ(AsOrdinaryUser(Dir.Path,
                           [&] {
                             WriteFile(Dir / "in.wav", Riff({Fmt(1, 1, 8000, 8), Data(S)}));
                             fs::permissions(Dir / "in.wav", fs::perms(0444));
                             return Load(Dir / "in.wav").Data == S ? 0 : 1;
                           }),
            0);
}

// ---- Headers that need a closer look: slots wider than the samples, sizes nobody knew.

TChunk FmtFields(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Align, uint16_t Bits) {
  TChunk c{"fmt ", {}};
  Put16(c.Body, Tag);
  Put16(c.Body, Channels);
  Put32(c.Body, Rate);
  Put32(c.Body, static_cast<uint32_t>(uint64_t{Rate} * Align));
  Put16(c.Body, Align);
  Put16(c.Body, Bits);
  return c;
}

TChunk WithValidBits(TChunk c, uint16_t Valid) {
  c.Body[18] = static_cast<uint8_t>(Valid);
  c.Body[19] = static_cast<uint8_t>(Valid >> 8);
  return c;
}

TEST(PCMFile, SamplesAreReadByTheSlotBlockAlignGives) {
  struct TSlot {
    TChunk Format;
    uint16_t Bits;  // the width the samples are read and saved with
  };
  for (const TSlot& t : {TSlot{FmtFields(1, 2, 8000, 8, 24), 32},  // 24 bits in 4-byte slots
                         TSlot{FmtFields(1, 1, 8000, 4, 16), 32},
                         TSlot{FmtFields(1, 2, 8000, 6, 20), 20},  // packed: kept as it is
                         TSlot{WithValidBits(FmtExtensible(2, 8000, 32), 24), 32}}) {
    TTempDir Dir;
    WriteFile(Dir / "in.wav", Riff({t.Format, Data(S)}));
    const TSoundData s = Load(Dir / "in.wav");
    EXPECT_EQ(s.BitsPerSample, t.Bits);
    EXPECT_EQ(s.Data, S);
    // Saved, the file says what it holds.
    Save(Dir / "out.wav", s);
    const TBytes Out = ReadFile(Dir / "out.wav");
    EXPECT_EQ(Out[32] | Out[33] << 8, s.Channels * ((t.Bits + 7) / 8));
  }
}

TEST(PCMFile, AnUnknownDataSizeRunsToTheEndOfTheFile) {
  // What a writer on a pipe leaves: both sizes "unknown", the last frame cut short.
  TTempDir Dir;
  const TBytes Samples = Ramp(50);  // 12 stereo 16-bit frames and 2 bytes
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Claiming(Data(Samples), 0xFFFFFFFF)}, "RIFF",
                                 "WAVE", 0xFFFFFFFF));
  EXPECT_EQ(Load(Dir / "in.wav").Data, TBytes(Samples.begin(), Samples.begin() + 48));
}

TEST(PCMFile, SizesWritersLeaveOnAPipeRunToTheEnd) {
  // sox's "unknown" (0x7FFFF000), and RF64 as ffmpeg writes it to a pipe: ds64 sizes of 0.
  TChunk Ds64{"ds64", TBytes(28)};
  for (const TBytes& File : {Riff({Fmt(1, 2, 8000, 16), Claiming(Data(Ramp(50)), 0x7FFFF000)}),
                             Riff({Ds64, Fmt(1, 2, 8000, 16), Claiming(Data(Ramp(50)), 0xFFFFFFFF)},
                                  "RF64", "WAVE", 0xFFFFFFFF)}) {
    TTempDir Dir;
    WriteFile(Dir / "in.wav", File);
    const TBytes Samples = Ramp(50);
    EXPECT_EQ(Load(Dir / "in.wav").Data, TBytes(Samples.begin(), Samples.begin() + 48));
  }
}

// A size marker means "unknown" however much the file holds, so the data runs to the end in
// whole frames; a data size of 0 does too when samples, not a further chunk, follow it.
TEST(PCMFile, UnknownAndUnfinishedSizesRunToTheEndOfTheFile) {
  struct TCase {
    const char* Name;
    uint32_t SizeField;
    uint64_t FileSize;  // made sparse: no test needs to write gigabytes
    uint64_t DataSize;  // what the reader takes
  };
  constexpr uint64_t Header = 44, GiB = uint64_t{1} << 30;
  for (const TCase& c : {
           TCase{"ffmpeg's marker, 5 GiB of data", 0xFFFFFFFF, Header + 5 * GiB + 3, 5 * GiB},
           TCase{"ffmpeg's marker, exactly the marker's bytes", 0xFFFFFFFF, Header + 0xFFFFFFFF,
                 0xFFFFFFFC},
           TCase{"sox's marker, more than it says", 0x7FFFF000, Header + 3 * GiB + 6, 3 * GiB + 4},
           TCase{"an unfinished recording", 0, Header + 4001, 4000},
           // Fewer bytes than a chunk's header are samples too, in whole frames.
           TCase{"an unfinished recording of a frame and a half", 0, Header + 6, 4},
           TCase{"an unfinished recording of seven bytes", 0, Header + 7, 4},
           TCase{"an unfinished recording of less than a frame", 0, Header + 3, 0},
       }) {
    TTempDir Dir;
    TBytes Head = Riff({Fmt(1, 2, 8000, 16), Claiming(Data({}), c.SizeField)});
    // Samples that start in silence, as recordings do.
    Head.resize(Header + 16, 0);
    WriteFile(Dir / "in.wav", Head);
    ASSERT_EQ(truncate((Dir / "in.wav").c_str(), static_cast<off_t>(c.FileSize)), 0);
    EXPECT_EQ(TWaveReader(Dir / "in.wav").DataSize(), c.DataSize) << c.Name;
  }
  // An empty data chunk followed by another chunk is empty.
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Data({}), ListInfo()}));
  EXPECT_EQ(TWaveReader(Dir / "in.wav").DataSize(), 0u);
  const TBytes Samples = Ramp(50);
  WriteFile(Dir / "in.wav", Riff({Fmt(1, 2, 8000, 16), Claiming(Data(Samples), 0)}));
  EXPECT_EQ(Load(Dir / "in.wav").Data, TBytes(Samples.begin(), Samples.begin() + 48));
}

// A pipe read front to back with skips, as a chain's stages read it: every read gives the
// stream's own bytes, whether the read-ahead serves it or the pipe does.
TEST(FileStream, APipeReadWithSkipsGivesTheStreamsBytes) {
  TBytes Stream(8 << 20);
  std::mt19937_64 Random(5);
  for (auto& b : Stream) b = static_cast<uint8_t>(Random());
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  const int Saved = dup(STDIN_FILENO);
  dup2(Pipe[0], STDIN_FILENO);
  close(Pipe[0]);
  std::thread Writer([&] {
    for (size_t At = 0; At < Stream.size();) {
      const size_t n = std::min<size_t>(Stream.size() - At, 1 + Random() % 100000);
      if (write(Pipe[1], Stream.data() + At, n) != static_cast<ssize_t>(n)) break;
      At += n;
    }
    close(Pipe[1]);
  });
  std::mt19937_64 Reads(6);
  size_t Wrong = 0;
  {
    TReadStream In("-", TInput::StandardInput);
    TBytes Got(200000);
    // Reads on either side of the half read-ahead at which they bypass it, skips of a few
    // frames to a whole read-ahead.
    for (uint64_t Pos = 0;;) {
      Pos += Reads() % 3 == 0 ? Reads() % 70000 : Reads() % 16;
      const size_t n = Reads() % 4 == 0 ? 1 + Reads() % 200000 : 30000 + Reads() % 40000;
      if (Pos + n > Stream.size()) break;
      In.SetPosition(Pos);
      In.ReadBuffer(Got.data(), n);
      if (!std::equal(Got.begin(), Got.begin() + static_cast<std::ptrdiff_t>(n),
                      Stream.begin() + static_cast<std::ptrdiff_t>(Pos))) {
        ++Wrong;
      }
      Pos += n;
    }
  }
  // What is left unread still drains, so the writer ends.
  TBytes Rest(1 << 16);
  while (read(STDIN_FILENO, Rest.data(), Rest.size()) > 0) {
  }
  Writer.join();
  dup2(Saved, STDIN_FILENO);
  close(Saved);
  EXPECT_EQ(Wrong, 0u);
}

TEST(PCMFile, RF64AndBW64AreRead) {
  for (const char* Id : {"RF64", "BW64"}) {
    TChunk Ds64{"ds64", {}};
    for (uint64_t v : {uint64_t{0}, uint64_t{S.size()}, uint64_t{S.size() / 2}}) {
      Put32(Ds64.Body, static_cast<uint32_t>(v));
      Put32(Ds64.Body, static_cast<uint32_t>(v >> 32));
    }
    Put32(Ds64.Body, 0);
    TTempDir Dir;
    WriteFile(Dir / "in.wav", Riff({Ds64, Fmt(1, 1, 8000, 16), Claiming(Data(S), 0xFFFFFFFF)}, Id,
                                   "WAVE", 0xFFFFFFFF));
    EXPECT_EQ(Load(Dir / "in.wav").Data, S) << Id;
    // Floats too, with the fact chunk RF64 writers leave "unknown", from a file and a pipe.
    const TBytes Float =
        Riff({Ds64, Fmt(3, 2, 8000, 64, 2), Fact(0xFFFFFFFF), Claiming(Data(S), 0xFFFFFFFF)}, Id,
             "WAVE", 0xFFFFFFFF);
    WriteFile(Dir / "float.wav", Float);
    const TSoundData f = Load(Dir / "float.wav");
    EXPECT_EQ(f.Format(), (TSoundFormat{2, 8000, 64, TSampleType::Float})) << Id;
    EXPECT_EQ(f.Data, S) << Id;
    TSoundData p;
    EXPECT_EQ(PipeLoadError(Float, p), "no error");
    EXPECT_EQ(p.Format(), f.Format()) << Id;
    EXPECT_EQ(p.Data, S) << Id;
  }
}

TEST(PCMFile, ManyChunksAreWalkedWithThePumpRunning) {
  std::vector<TChunk> Chunks(200000, TChunk{"JUNK", {}});
  Chunks.push_back(Fmt(1, 1, 8000, 8));
  Chunks.push_back(Data(S));
  TTempDir Dir;
  WriteFile(Dir / "in.wav", Riff(Chunks));
  TRecordingSink Pump;
  TSoundData s;
  TPCMFile::CreateFromFile(Dir / "in.wav", &Pump).ReadSound(s, Pump);
  EXPECT_EQ(s.Data, S);
  EXPECT_GE(Pump.Pumps, 10);
}

// ---- Refusing everything else, before anything changes.

struct TRefusal {
  const char* Name;
  TBytes File;
  const char* Message;  // a part of the message
  // Whether a pipe is refused for the same reason: a file's data size is checked against the
  // file's length, a pipe's only when it falls short.
  bool SameFromAPipe = true;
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
  // The message names the file first, and then says what is wrong with it.
  const std::string Error = LoadError(Dir / "in.wav", s);
  EXPECT_EQ(Error.rfind((Dir / "in.wav").string() + ": ", 0), 0u) << Error;
  EXPECT_NE(Error.find(r.Message), std::string::npos) << Error;
  if (r.SameFromAPipe) {
    const std::string Piped = PipeLoadError(r.File, s);
    EXPECT_EQ(Piped.rfind("стандартный ввод: ", 0), 0u) << Piped;
    EXPECT_NE(Piped.find(r.Message), std::string::npos) << Piped;
  }
  EXPECT_EQ(s.Channels, 2);
  EXPECT_EQ(s.SampleRate, 44100u);
  EXPECT_EQ(s.BitsPerSample, 16);
  EXPECT_EQ(s.Data, (TBytes{1, 2, 3, 4}));
}

TBytes Prefix(const TBytes& b, size_t n) {
  return TBytes(b.begin(), b.begin() + n);
}
const TBytes Good = Riff({Fmt(1, 1, 8000, 16), Data(S)});
TChunk Cut(TChunk c, size_t Size) {
  c.Body.resize(Size);
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, RefusedFile,
    testing::Values(
        TRefusal{"empty", {}, "слишком короткий для файла WAVE: 0 байт"},
        TRefusal{"eleven_bytes", Prefix(Good, 11), "слишком короткий"},
        // The library's formats are refused by the library, named by their first bytes.
        TRefusal{"ogg", Riff({}, "OggS", "WAVE"),
                 "Ogg: файл обрывается: странице Ogg на смещении 0 нужно 27 байт, а в файле с "
                 "этого места только 12 байт"},
        TRefusal{"rifx", Riff({Fmt(1, 1, 8000, 16), Data(S)}, "RIFX"), "RIFX"},
        TRefusal{"rf64_without_ds64", Riff({Fmt(1, 1, 8000, 16), Data(S)}, "RF64"),
                 "В файле RF64 нет блока «ds64»"},
        TRefusal{"avi", Riff({}, "RIFF", "AVI "), "тип «AVI »"},
        TRefusal{"no_chunks", Riff({}), "нет блока формата"},
        TRefusal{"no_fmt", Riff({{"LIST", TBytes(4)}, Data(S)}), "В файле WAVE нет блока формата"},
        TRefusal{"only_data", Riff({Data(S)}), "В файле WAVE нет блока формата"},
        TRefusal{"no_fmt_and_data_past_the_end", Riff({Claiming(Data(S), 4000)}),
                 "В файле WAVE нет блока формата"},
        TRefusal{"short_fmt", Riff({{"fmt ", TBytes(14)}, Data(S)}), "14 байт вместо не менее 16"},
        TRefusal{"truncated_fmt", Prefix(Good, 30),
                 "Stream read error | блок «fmt » заявляет 16 байт, а в файле после его заголовка "
                 "10 байт"},
        TRefusal{"data_before_fmt", Riff({Data(S), Fmt(1, 1, 8000, 16)}),
                 "Блок данных «data» стоит в файле раньше блока формата"},
        TRefusal{"no_data", Riff({Fmt(1, 1, 8000, 16), ListInfo()}), "нет блока данных"},
        TRefusal{"chunk_past_the_end", Riff({Fmt(1, 1, 8000, 16), Claiming({"LIST", {}}, 999)}),
                 "Stream read error | блок «LIST» заявляет 999 байт, а в файле после его "
                 "заголовка 0 байт"},
        // More than the stream reads ahead, and less than it claims.
        TRefusal{"large_chunk_past_the_end",
                 Riff({Fmt(1, 1, 8000, 16), Claiming({"LIST", TBytes(100000)}, 200000), Data(S)}),
                 "блок «LIST» заявляет 200000 байт, а в файле после его заголовка 100056 байт"},
        TRefusal{"two_formats",
                 Riff({Fmt(1, 1, 8000, 8), {"LIST", TBytes(4)}, Fmt(3, 2, 8000, 32), Data(S)}),
                 "В файле два разных блока формата «fmt »: на смещении 12 FormatTag = 1 (0x0001), "
                 "Channels = 1, SampleRate = 8000, BlockAlign = 1, BitsPerSample = 8; на смещении "
                 "48 FormatTag = 3 (0x0003), Channels = 2, SampleRate = 8000, BlockAlign = 8, "
                 "BitsPerSample = 32"},
        TRefusal{"two_formats_of_another_rate",
                 Riff({Fmt(1, 2, 8000, 16), Fmt(1, 2, 16000, 16), Data(S)}),
                 "SampleRate = 8000, BlockAlign = 4, BitsPerSample = 16; на смещении 36 FormatTag "
                 "= 1 (0x0001), Channels = 2, SampleRate = 16000"},
        TRefusal{"two_extensible_formats_of_other_valid_bits",
                 Riff({WithValidBits(FmtExtensible(2, 8000, 32), 24), FmtExtensible(2, 8000, 32),
                       Data(S)}),
                 "wValidBitsPerSample = 24, SubFormat = 00000001-0000-0010-8000-00AA00389B71; на "
                 "смещении 60"},
        TRefusal{"float_of_16_bits", Riff({Fmt(3, 1, 8000, 16), Data(S)}),
                 "BitsPerSample = 16 не поддерживается: отсчёты с плавающей точкой открываются по "
                 "32 и 64 бита"},
        TRefusal{"float_of_24_bits", Riff({FmtExtensible(1, 8000, 24, 3), Data(S)}),
                 "BitsPerSample = 24 не поддерживается"},
        TRefusal{"float_in_a_wider_slot", Riff({FmtFields(3, 1, 8000, 8, 32), Data(S)}),
                 "BlockAlign = 8 не подходит к Channels = 1 и BitsPerSample = 32: ожидается "
                 "Channels × 4 байт"},
        TRefusal{"ac3", Riff({Fmt(0x2000, 1, 8000, 16), Data(S)}), "(0x2000, AC-3"},
        // ADPCM and MP3 in WAVE go to the library, which finds these format chunks incomplete.
        TRefusal{"ms_adpcm", Riff({Fmt(2, 1, 8000, 4, 34), Data(S)}),
                 "WAVE: файл не декодируется (libsndfile: "},
        TRefusal{"ima_adpcm", Riff({Fmt(0x11, 1, 8000, 4, 4), Data(S)}),
                 "WAVE: файл не декодируется (libsndfile: "},
        TRefusal{"mp3", Riff({Fmt(0x55, 1, 8000, 0, 14), Data(S)}),
                 "WAVE: файл не декодируется (libsndfile: "},
        TRefusal{"extensible_without_guid", Riff({Fmt(0xFFFE, 1, 8000, 16, 2), Data(S)}),
                 "короче 40 байт"},
        // Cut inside its extension: the sub-format's GUID is missing, or its last byte.
        TRefusal{"extensible_of_24_bytes", Riff({Cut(FmtExtensible(2, 8000, 16), 24), Data(S)}),
                 "FormatTag = 65534 (0xFFFE, WAVE_FORMAT_EXTENSIBLE), но блок «fmt » короче 40 "
                 "байт"},
        TRefusal{"extensible_of_39_bytes", Riff({Cut(FmtExtensible(2, 8000, 16), 39), Data(S)}),
                 "блок «fmt » короче 40 байт и не называет подформат"},
        TRefusal{"zero_channels", Riff({Fmt(1, 0, 8000, 16), Data(S)}), "Channels = 0"},
        TRefusal{"four_bits", Riff({Fmt(1, 1, 8000, 4), Data(S)}), "BitsPerSample = 4 "},
        TRefusal{"forty_bits", Riff({Fmt(1, 1, 8000, 40), Data(S)}), "BitsPerSample = 40 "},
        TRefusal{"data_claims_4_gb", Riff({Fmt(1, 1, 8000, 16), Claiming(Data(S), 0xFFFFFFF0)}),
                 "Stream read error | блок «data» заявляет 4294967280 байт, а в файле после его "
                 "заголовка 48 байт",
                 false},
        TRefusal{"data_one_byte_short", Riff({Fmt(1, 1, 8000, 16), Claiming(Data(S), 49)}),
                 "Stream read error | блок «data» заявляет 49 байт", false},
        TRefusal{"block_align_too_small", Riff({FmtFields(1, 2, 8000, 2, 16), Data(S)}),
                 "BlockAlign = 2 не подходит к Channels = 2 и BitsPerSample = 16"},
        TRefusal{"block_align_not_whole_samples", Riff({FmtFields(1, 2, 8000, 5, 16), Data(S)}),
                 "BlockAlign = 5"},
        TRefusal{"block_align_past_32_bits", Riff({FmtFields(1, 2, 8000, 10, 16), Data(S)}),
                 "BlockAlign = 10"},
        TRefusal{"valid_bits_past_the_slot",
                 Riff({WithValidBits(FmtExtensible(1, 8000, 16), 24), Data(S)}),
                 "wValidBitsPerSample = 24 больше, чем вмещает отсчёт BitsPerSample = 16"},
        TRefusal{"frame_wider_than_block_align_holds",
                 Riff({FmtFields(1, 32768, 8000, 0, 16), Data(S)}),
                 "Channels = 32768 отсчётов по BitsPerSample = 16 бит занимает 65536 байт"},
        TRefusal{"frame_of_16384_32bit_samples", Riff({FmtFields(1, 16384, 8000, 0, 32), Data(S)}),
                 "занимает 65536 байт"},
        TRefusal{"zero_sample_rate", Riff({FmtFields(1, 1, 0, 2, 16), Data(S)}), "SampleRate = 0"},
        TRefusal{"byte_rate_past_32_bits", Riff({FmtFields(1, 2, 0xFFFFFFFF, 4, 16), Data(S)}),
                 "SampleRate × BlockAlign = 17179869180"}),
    [](const auto& i) { return std::string(i.param.Name); });

TEST(PCMFile, OnlyRegularFilesOpen) {
  TTempDir Dir;
  TSoundData s;
  EXPECT_EQ(
      LoadError(Dir / "missing.wav", s),
      "Cannot open file " + (Dir / "missing.wav").string() + " | Нет такого файла или каталога");
  EXPECT_EQ(LoadError(Dir.Path, s), "Cannot open file " + Dir.Path.string() + " | Это каталог");
  // A named pipe with no writer would block a plain open for ever.
  ASSERT_EQ(mkfifo((Dir / "pipe.wav").c_str(), 0644), 0);
  EXPECT_EQ(LoadError(Dir / "pipe.wav", s),
            "Cannot open file " + (Dir / "pipe.wav").string() +
                " | Это не обычный файл (канал, устройство или сокет)");
  // A file the user may not read.
  EXPECT_EQ(AsOrdinaryUser(Dir.Path,
                           [&] {
                             WriteFile(Dir / "secret.wav", Good);
                             fs::permissions(Dir / "secret.wav", fs::perms::none);
                             TSoundData t;
                             return LoadError(Dir / "secret.wav", t) ==
                                            "Cannot open file " + (Dir / "secret.wav").string() +
                                                " | Отказано в доступе"
                                        ? 0
                                        : 1;
                           }),
            0);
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
        } catch (const ESonoflexError& e) {
          // The file ended, at its new length: no error of the system's.
          const auto* Early = std::get_if<errors::TFileEndsEarly>(&e.Error);
          ASSERT_NE(Early, nullptr) << Describe(e);
          EXPECT_EQ(Early->Offset, 200000u);
          EXPECT_EQ(ErrorMessage(e.Error, TLanguage::English),
                    (Dir / "in.wav").string() + ": Stream read error");
          EXPECT_EQ(ErrorReason(e.Error, TLanguage::English),
                    "the file ends early, at offset 200000");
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

// Odd data is followed by a pad byte, which the RIFF size counts and the data size does not,
// whether the size is known at the start or only at the end.
TEST(PCMFile, OddDataIsFollowedByAPadByte) {
  TTempDir Dir;
  const TSoundData s{1, 8000, 8, Ramp(5)};
  const TBytes Expected = Riff({Fmt(1, 1, 8000, 8), Data(Ramp(5))});
  ASSERT_EQ(Expected.size(), 50u);
  Save(Dir / "known.wav", s);
  EXPECT_EQ(ReadFile(Dir / "known.wav"), Expected);
  {
    TWaveWriter File(Dir / "at-the-end.wav", s.Format(), std::nullopt);
    File.Write(s.Data.data(), s.Data.size());
    TRecordingSink Sink;
    File.Commit(Sink);
  }
  EXPECT_EQ(ReadFile(Dir / "at-the-end.wav"), Expected);
  // The other tools read the five samples, and no sixth.
  const std::vector<std::vector<std::string>> Tools = {
      {"sox", "-V1", Dir / "known.wav", "-t", "raw", Dir / "raw"},
      {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", Dir / "known.wav", "-c:a", "copy",
       "-f", "u8", Dir / "raw"}};
  for (const auto& Tool : Tools) {
    if (!HaveProgram(Tool[0])) {
      if (ToolsRequired()) ADD_FAILURE() << Tool[0] << " is not installed";
      continue;
    }
    fs::remove(Dir / "raw");
    const TRunResult r = RunProgram(Tool, Dir.Path);
    EXPECT_EQ(r.Status, 0) << Tool[0] << r.Err;
    EXPECT_EQ(ReadFile(Dir / "raw"), s.Data) << Tool[0];
  }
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

template <class T>
TBytes BytesOf(const std::vector<T>& Values) {
  TBytes b(Values.size() * sizeof(T));
  std::memcpy(b.data(), Values.data(), b.size());
  return b;
}

// Floats get format tag 3 in an 18-byte format chunk and a fact chunk with the frames, whether
// the size is known at the start or only at the end; they read back as they were, the
// non-finite ones too, and sox and ffmpeg read the same samples.
TEST(PCMFile, FloatSoundsAreWrittenWithFormatTag3AndAFactChunk) {
  TTempDir Dir;
  const double Inf = std::numeric_limits<double>::infinity();
  const std::vector<TSoundData> Sounds = {
      {1, 8000, 32, TSampleType::Float, BytesOf<float>({0.5f, -0.25f, 0.0f, -1.0f, 0.75f})},
      {2, 44100, 64, TSampleType::Float, BytesOf<double>({0.5, -0.125, 1.0 / 1024, -1.0})},
      {3, 48000, 32, TSampleType::Float,
       BytesOf<float>({NAN, INFINITY, -INFINITY, -0.0f, 1e38f, std::nextafter(0.0f, 1.0f)})},
      {1, 8000, 64, TSampleType::Float, BytesOf<double>({NAN, -Inf, Inf, -0.0, 1e300})},
      {2, 8000, 32, TSampleType::Float, {}},
  };
  for (size_t i = 0; i < Sounds.size(); ++i) {
    const TSoundData& s = Sounds[i];
    SCOPED_TRACE(std::to_string(s.Channels) + "x" + std::to_string(s.BitsPerSample));
    const uint32_t Frames = static_cast<uint32_t>(FrameCount(s));
    const TBytes Expected = Riff({Fmt(3, s.Channels, s.SampleRate, s.BitsPerSample, 2),
                                  Fact(Frames), Data(TBytes(s.Data.begin(), s.Data.end()))});
    ASSERT_EQ(Expected.size(), 58 + s.Data.size());
    Save(Dir / "known.wav", s);
    EXPECT_EQ(ReadFile(Dir / "known.wav"), Expected);
    {
      TWaveWriter File(Dir / "at-the-end.wav", s.Format(), std::nullopt);
      File.Write(s.Data.data(), s.Data.size());
      TRecordingSink Sink;
      File.Commit(Sink);
    }
    EXPECT_EQ(ReadFile(Dir / "at-the-end.wav"), Expected);
    const TSoundData t = Load(Dir / "known.wav");
    EXPECT_EQ(t.Format(), s.Format());
    EXPECT_EQ(t.Data, s.Data);

    if (i >= 2) continue;  // the tools' own samples are integers: finite values only
    const std::string Raw = s.BitsPerSample == 32 ? "f32le" : "f64le";
    const std::vector<std::vector<std::string>> Tools = {
        {"sox", "-V1", Dir / "known.wav", "-t", "raw", Dir / "raw"},
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", Dir / "known.wav", "-c:a", "copy",
         "-f", Raw, Dir / "raw"}};
    for (const auto& Tool : Tools) {
      if (!HaveProgram(Tool[0])) {
        if (ToolsRequired()) ADD_FAILURE() << Tool[0] << " is not installed";
        continue;
      }
      fs::remove(Dir / "raw");
      const TRunResult r = RunProgram(Tool, Dir.Path);
      EXPECT_EQ(r.Status, 0) << Tool[0] << r.Err;
      EXPECT_EQ(ReadFile(Dir / "raw"), s.Data) << Tool[0];
    }
    if (HaveProgram("ffprobe")) {
      const TRunResult Probe =
          RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels",
                      "-of", "default=nw=1", Dir / "known.wav"},
                     Dir.Path);
      EXPECT_EQ(Probe.Out,
                "codec_name=pcm_" + Raw + "\nchannels=" + std::to_string(s.Channels) + "\n");
    }
  }
}

// Writes DataSize bytes of a sound (stereo 16-bit unless told): silence (holes on disk) but for
// its last frames, which are Last.
void SaveSilenceEndingIn(const fs::path& Path, uint64_t DataSize, const TBytes& Last,
                         TSoundFormat Format = {2, 44100, 16}) {
  TWaveWriter File(Path, Format, DataSize);
  const TBytes Zeros(1 << 20);
  for (uint64_t Left = DataSize - Last.size(); Left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(Left, Zeros.size()));
    File.Write(Zeros.data(), n);
    Left -= n;
  }
  File.Write(Last.data(), Last.size());
  TRecordingSink Sink;
  File.Commit(Sink);
}

uint32_t Le32(const TBytes& b, size_t At) {
  return b[At] | b[At + 1] << 8 | b[At + 2] << 16 | uint32_t{b[At + 3]} << 24;
}

TEST(PCMFile, ResultsPastFourGigabytesAreWrittenAsRF64) {
  TTempDir Dir;
  const TBytes Last = Ramp(16);
  // The largest plain file keeps the 44-byte header.
  const uint64_t Plain = TWaveWriter::MaxPlainDataSize / 4 * 4;
  SaveSilenceEndingIn(Dir / "plain.wav", Plain, Last);
  TBytes Head(80);
  std::ifstream(Dir / "plain.wav", std::ios::binary).read(reinterpret_cast<char*>(Head.data()), 80);
  EXPECT_EQ(std::string(Head.begin(), Head.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(Head, 4), Plain + 36);
  EXPECT_EQ(Le32(Head, 40), Plain);
  fs::remove(Dir / "plain.wav");

  const uint64_t Size = (uint64_t{4} << 30) + 4096;
  SaveSilenceEndingIn(Dir / "big.wav", Size, Last);
  EXPECT_EQ(fs::file_size(Dir / "big.wav"), Size + 80);
  std::ifstream(Dir / "big.wav", std::ios::binary).read(reinterpret_cast<char*>(Head.data()), 80);
  EXPECT_EQ(std::string(Head.begin(), Head.begin() + 16),
            std::string("RF64\xFF\xFF\xFF\xFFWAVEds64", 16));
  EXPECT_EQ(Le32(Head, 16), 28u);
  EXPECT_EQ(Le32(Head, 20) | uint64_t{Le32(Head, 24)} << 32, Size + 72);  // RIFF size
  EXPECT_EQ(Le32(Head, 28) | uint64_t{Le32(Head, 32)} << 32, Size);       // data size
  EXPECT_EQ(Le32(Head, 36) | uint64_t{Le32(Head, 40)} << 32, Size / 4);   // frames
  EXPECT_EQ(std::string(Head.begin() + 48, Head.begin() + 52), "fmt ");
  EXPECT_EQ(std::string(Head.begin() + 72, Head.begin() + 76), "data");
  EXPECT_EQ(Le32(Head, 76), 0xFFFFFFFFu);

  // Our reader finds the 64-bit size and the last frames where they belong.
  TWaveReader File(Dir / "big.wav");
  EXPECT_EQ(File.DataSize(), Size);
  TBytes End(16);
  File.ReadData(Size - 16, 16, End.data());
  EXPECT_EQ(End, Last);

  // Odd data's pad byte counts in the RIFF size, which stays even: the largest odd plain file
  // is a byte short of the largest plain one, and the odd size after that needs RF64.
  const TSoundFormat Mono8{1, 8000, 8};
  const uint64_t OddPlain = TWaveWriter::MaxPlainDataSize - 1, OddRf64 = OddPlain + 2;
  SaveSilenceEndingIn(Dir / "odd.wav", OddPlain, Last, Mono8);
  EXPECT_EQ(fs::file_size(Dir / "odd.wav"), 44 + OddPlain + 1);
  std::ifstream(Dir / "odd.wav", std::ios::binary).read(reinterpret_cast<char*>(Head.data()), 80);
  EXPECT_EQ(std::string(Head.begin(), Head.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(Head, 4), 0xFFFFFFFEu);
  EXPECT_EQ(Le32(Head, 40), OddPlain);
  fs::remove(Dir / "odd.wav");
  SaveSilenceEndingIn(Dir / "odd.wav", OddRf64, Last, Mono8);
  EXPECT_EQ(fs::file_size(Dir / "odd.wav"), 80 + OddRf64 + 1);
  std::ifstream(Dir / "odd.wav", std::ios::binary).read(reinterpret_cast<char*>(Head.data()), 80);
  EXPECT_EQ(std::string(Head.begin(), Head.begin() + 4), "RF64");
  EXPECT_EQ(Le32(Head, 20) | uint64_t{Le32(Head, 24)} << 32, OddRf64 + 73);  // RIFF size
  EXPECT_EQ(Le32(Head, 28) | uint64_t{Le32(Head, 32)} << 32, OddRf64);       // data size
  EXPECT_EQ(TWaveReader(Dir / "odd.wav").DataSize(), OddRf64);
  fs::remove(Dir / "odd.wav");
  if (HaveProgram("ffprobe")) {
    const TRunResult Probe = RunProgram(
        {"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts,channels,sample_rate",
         "-of", "default=nw=1", Dir / "big.wav"},
        Dir.Path);
    EXPECT_EQ(Probe.Out,
              "sample_rate=44100\nchannels=2\nduration_ts=" + std::to_string(Size / 4) + "\n");
  }
}

// A float sound past 4 GiB: RF64 with the float's format and fact chunks, whose 32-bit fields
// say to look in ds64.
TEST(PCMFile, FloatResultsPastFourGigabytesAreWrittenAsRF64) {
  TTempDir Dir;
  const TBytes Last = BytesOf<float>({0.5f, -0.5f, NAN, 1.0f});
  const TSoundFormat Format{2, 44100, 32, TSampleType::Float};
  const uint64_t Size = (uint64_t{4} << 30) + 4096;
  SaveSilenceEndingIn(Dir / "big.wav", Size, Last, Format);
  EXPECT_EQ(fs::file_size(Dir / "big.wav"), Size + 94);
  TBytes Head(94);
  std::ifstream(Dir / "big.wav", std::ios::binary).read(reinterpret_cast<char*>(Head.data()), 94);
  EXPECT_EQ(std::string(Head.begin(), Head.begin() + 16),
            std::string("RF64\xFF\xFF\xFF\xFFWAVEds64", 16));
  EXPECT_EQ(Le32(Head, 20) | uint64_t{Le32(Head, 24)} << 32, Size + 86);  // RIFF size
  EXPECT_EQ(Le32(Head, 28) | uint64_t{Le32(Head, 32)} << 32, Size);       // data size
  EXPECT_EQ(Le32(Head, 36) | uint64_t{Le32(Head, 40)} << 32, Size / 8);   // frames
  const TBytes FormatChunk = Riff({Fmt(3, 2, 44100, 32, 2)});  // after the RIFF header's 12
  EXPECT_EQ(TBytes(Head.begin() + 48, Head.begin() + 74),
            TBytes(FormatChunk.begin() + 12, FormatChunk.end()));
  EXPECT_EQ(std::string(Head.begin() + 74, Head.begin() + 78), "fact");
  EXPECT_EQ(Le32(Head, 82), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(Head.begin() + 86, Head.begin() + 90), "data");
  EXPECT_EQ(Le32(Head, 90), 0xFFFFFFFFu);

  TWaveReader File(Dir / "big.wav");
  EXPECT_EQ(File.Format(), Format);
  EXPECT_EQ(File.DataSize(), Size);
  TBytes End(16);
  File.ReadData(Size - 16, 16, End.data());
  EXPECT_EQ(End, Last);
  if (HaveProgram("ffprobe")) {
    const TRunResult Probe =
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,duration_ts",
                    "-of", "default=nw=1", Dir / "big.wav"},
                   Dir.Path);
    EXPECT_EQ(Probe.Out, "codec_name=pcm_f32le\nduration_ts=" + std::to_string(Size / 8) + "\n");
  }
}

TEST(PCMFile, ASaveReplacesTheFileTheLinkPointsTo) {
  TTempDir Dir;
  WriteFile(Dir / "real.wav", {1, 2, 3});
  fs::create_symlink("real.wav", Dir / "link.wav");
  fs::permissions(Dir / "real.wav", fs::perms(0640));
  Save(Dir / "link.wav", TSoundData{1, 8000, 8, Ramp(5)});
  EXPECT_TRUE(fs::is_symlink(Dir / "link.wav"));
  EXPECT_EQ(ReadFile(Dir / "real.wav").size(), 50u);  // 5 bytes of data and a pad byte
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

// A real disk that fills up: a tmpfs of 1 MiB, mounted in a mount namespace of a child's own,
// so that nobody else sees it and it goes with the child however the child ends. The child
// tells what it found through a pipe: nothing when all is well.
TEST_F(FailedSave, WhenTheDiskFillsUp) {
  const fs::path Disk = Dir / "disk";
  fs::create_directory(Disk);
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  const pid_t Child = fork();
  if (Child == 0) {
    close(Pipe[0]);
    const auto Tell = [&](const std::string& What) {
      if (write(Pipe[1], What.data(), What.size()) < 0) _exit(2);
      _exit(0);
    };
    if (const std::string Why = small_disk::MountSmallDisk(Disk, 1 << 20); !Why.empty()) Tell(Why);
    WriteFile(Disk / "old.wav", Old);
    TRecordingSink Sink;
    try {
      TPCMFile::CreateFromSound(Disk / "old.wav", TSoundData{1, 8000, 8, Ramp(2 << 20)}, Sink);
      Tell("the save of 2 MiB onto 1 MiB succeeded");
    } catch (const ESonoflexError& e) {
      const auto* Write = std::get_if<errors::TStreamWrite>(&e.Error);
      if (!Write || Write->SystemError != ENOSPC) Tell("another error: " + Describe(e));
      if (ErrorReason(e.Error, TLanguage::Russian) !=
          "На устройстве не осталось свободного места") {
        Tell("another reason: " + Describe(e));
      }
    }
    if (ReadFile(Disk / "old.wav") != Old) Tell("the old file changed");
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Disk)) Names.push_back(Entry.path().filename());
    if (Names != std::vector<std::string>{"old.wav"})
      Tell("files left: " + testing::PrintToString(Names));
    // The space the unfinished copy took is free again: nothing holds it open.
    struct statvfs Space {};
    if (statvfs(Disk.c_str(), &Space) != 0 || Space.f_bfree + 2 < Space.f_blocks) {
      Tell("the disk stays full: " + std::to_string(Space.f_bfree) + " of " +
           std::to_string(Space.f_blocks) + " blocks free");
    }
    Tell("");
  }
  close(Pipe[1]);
  std::string Told;
  char Buffer[512];
  for (ssize_t n; (n = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) Told.append(Buffer, n);
  close(Pipe[0]);
  int Status = 0;
  waitpid(Child, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the child ended with " << Status;
  // Only where the system has no disk of the test's own to give is the test skipped.
  if (Told.starts_with(small_disk::Unavailable)) GTEST_SKIP() << Told;
  EXPECT_EQ(Told, "");
  Expected = {"disk", "old.wav"};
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
  } catch (const ESonoflexError& e) {
    EXPECT_EQ(ErrorMessage(e.Error, TLanguage::English),
              "Cannot create file " + (Dir / "missing" / "new.wav").string());
  }
  ExpectUntouched();
}

}  // namespace

namespace {

TEST_F(FailedSave, WhenTheFileSizeLimitIsReached) {
  const pid_t Child = fork();
  if (Child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &Limit);
    const std::string Error = SaveError(Dir / "old.wav", TSoundData{1, 8000, 8, Ramp(100000)});
    _exit(Error == "Stream write error | Файл слишком велик: превышен предел размера файла" ? 42
                                                                                            : 1);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  EXPECT_EQ(WEXITSTATUS(Status), 42);
  ExpectUntouched();
}

TEST_F(FailedSave, WhenTheFileIsProtected) {
  // As cp refuses it: the folder would allow a rename, but the file itself may not be written.
  const fs::path Mine = Dir / "mine.wav";
  EXPECT_EQ(AsOrdinaryUser(Dir.Path,
                           [&] {
                             WriteFile(Mine, Old);
                             fs::permissions(Mine, fs::perms(0444));
                             const std::string Error = SaveError(Mine, {1, 8000, 8, Ramp(10)});
                             return Error == "Cannot create file " + Mine.string() +
                                                    " | Отказано в доступе" &&
                                            ReadFile(Mine) == Old
                                        ? 0
                                        : 1;
                           }),
            0);
  Expected = {"mine.wav", "old.wav"};
  ExpectUntouched();
  if (geteuid() == 0) {  // root may, as with cp
    EXPECT_EQ(SaveError(Mine, {1, 8000, 8, Ramp(10)}), "no error");
    EXPECT_EQ(fs::status(Mine).permissions(), fs::perms(0444));
  }
}

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// However a save fails, it leaves no descriptor open: a window that saves in vain all day
// would otherwise run out of them.
TEST_F(FailedSave, LeavesNoDescriptorOpen) {
  const auto FailTimes = [&](const fs::path& Target) {
    const size_t Before = OpenDescriptors();
    for (int i = 0; i < 50; ++i) {
      if (SaveError(Target, {1, 8000, 8, Ramp(10)}) == "no error") return false;
    }
    return OpenDescriptors() == Before;
  };
  // A folder that has no room for new files, whoever saves: the folder opens, the file not.
  EXPECT_TRUE(FailTimes("/proc/sonoflex-test.wav"));
  fs::create_directory(Dir / "locked");
  fs::permissions(Dir / "locked", fs::perms(0555));
  EXPECT_EQ(AsOrdinaryUser(Dir.Path, [&] { return FailTimes(Dir / "locked" / "new.wav") ? 0 : 1; }),
            0);
  fs::permissions(Dir / "locked", fs::perms::all);
  Expected = {"locked", "old.wav"};
  ExpectUntouched();
}

TEST_F(FailedSave, WhenTheHeaderCannotHoldTheFormat) {
  for (const TSoundData& s :
       {TSoundData{32768, 8000, 16, Ramp(8)}, TSoundData{2, 0xFFFFFFFF, 16, Ramp(8)}}) {
    EXPECT_NE(SaveError(Dir / "old.wav", s), "no error");
  }
  EXPECT_NE(SaveError(Dir / "old.wav", {32768, 8000, 16, Ramp(8)}).find("65536 байт"),
            std::string::npos);
  ExpectUntouched();
}

// A save ended by a signal before it is complete: the child writes half a file, then the
// signal arrives; nothing of it may be left.
int DiesDuringASave(const fs::path& Target, TTemporary Temporary, int Signal) {
  const pid_t Child = fork();
  if (Child == 0) {
    // The signal's own action, even where the test was started with it ignored or blocked (a
    // background job, nohup): the stream rightly leaves an ignored signal ignored.
    signal(Signal, SIG_DFL);
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, Signal);
    sigprocmask(SIG_UNBLOCK, &Set, nullptr);
    TReplacingFile File(Target, Temporary);
    File.WriteBuffer(Ramp(10000).data(), 10000);
    raise(Signal);
    _exit(0);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  return WIFSIGNALED(Status) ? WTERMSIG(Status) : -1;
}

TEST_F(FailedSave, WhenASignalEndsIt) {
  for (int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(DiesDuringASave(Dir / "old.wav", TTemporary::Named, Signal), Signal);
    ExpectUntouched();
  }
  // An unnamed file leaves nothing behind, whatever ends the program.
  for (int Signal : {SIGTERM, SIGKILL}) {
    EXPECT_EQ(DiesDuringASave(Dir / "old.wav", TTemporary::Unnamed, Signal), Signal);
    ExpectUntouched();
  }
}

TEST(PCMFile, SavesWithNoNameUntilComplete) {
  TTempDir Dir;
  TReplacingFile File(Dir / "new.wav");
  EXPECT_TRUE(File.Unnamed());
  File.WriteBuffer("RIFF", 4);
  EXPECT_TRUE(Dir.Names().empty());
  TRecordingSink Sink;
  File.Commit(Sink);
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{"new.wav"});
  EXPECT_EQ(ReadFile(Dir / "new.wav"), (TBytes{'R', 'I', 'F', 'F'}));
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(PCMFile, SavesWhenNoThreadCanStart) {
  // An address-space limit just above what the process holds leaves no room for a thread's
  // stack; the save must sync in its own thread instead.
  TTempDir Dir;
  const pid_t Child = fork();
  if (Child == 0) {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    uint64_t VmKb = 0;
    while (std::getline(Status, Line)) {
      if (Line.rfind("VmSize:", 0) == 0) VmKb = std::stoull(Line.substr(7));
    }
    const TSoundData s{1, 8000, 8, Ramp(1000)};
    const rlim_t Limit = (VmKb + 4096) * 1024;
    const rlimit As{Limit, Limit};
    setrlimit(RLIMIT_AS, &As);
    _exit(SaveError(Dir / "out.wav", s) == "no error" ? 0 : 1);
  }
  int Status = 0;
  waitpid(Child, &Status, 0);
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  EXPECT_EQ(ReadFile(Dir / "out.wav").size(), 1044u);
}
#endif

TEST(PCMFile, OutOfMemorySaysHowMuch) {
  try {
    NewSampleBuffer(SIZE_MAX);
    ADD_FAILURE() << "no error";
  } catch (const ESonoflexError& e) {
    // Refused before asking the system, with what there is beside it.
    EXPECT_TRUE(Describe(e).starts_with(
        "Out of memory | нужно 17592186044416 МБ памяти, а свободно только "))
        << Describe(e);
  }
}

}  // namespace

namespace {

TEST(PCMFile, SilenceIsSavedAsHolesThatReadBackAsZeros) {
  struct TCase {
    const char* Name;
    uint16_t Bits;
    uint8_t Fill;
    size_t Click;  // where one byte of sound is
    bool Sparse;   // whether the file has holes
  };
  constexpr size_t Block = 64 << 10;
  for (const TCase& c : {
           TCase{"a click inside the first block", 16, 0, 1000, true},
           TCase{"a click on a block's first byte", 16, 0, 3 * Block, true},
           // 8-bit silence is 0x80: blocks of one byte value that is not 0 are written.
           TCase{"8-bit silence", 8, 0x80, 0, false},
       }) {
    TTempDir Dir;
    TSoundData s{1, 8000, c.Bits, std::vector<uint8_t>(4 << 20, c.Fill)};
    s.Data[c.Click] = 1;
    // Saved as the window saves, and written in blocks as the batch program writes.
    Save(Dir / "saved.wav", s);
    {
      TWaveWriter File(Dir / "blocks.wav", s.Format(), s.Data.size());
      for (size_t At = 0; At < s.Data.size(); At += Block) File.Write(s.Data.data() + At, Block);
      TRecordingSink Sink;
      File.Commit(Sink);
    }
    for (const char* Name : {"saved.wav", "blocks.wav"}) {
      EXPECT_EQ(Load(Dir / Name).Data, s.Data) << c.Name << ", " << Name;
      struct stat St;
      ASSERT_EQ(stat((Dir / Name).c_str(), &St), 0);
      EXPECT_EQ(St.st_size, (4 << 20) + 44);
      EXPECT_EQ(St.st_blocks * 512 < (1 << 20), c.Sparse) << c.Name << ", " << Name;
    }
  }
}

}  // namespace
