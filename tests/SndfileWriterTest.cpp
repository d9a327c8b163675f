// The libsndfile writer on what only a unit can give it: floating-point and 32-bit samples,
// tags, and the refusals, each file read back by ffmpeg or sox as a listener's player would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sound/Errors.h"
#include "tests/RecordingSink.h"
#include "tests/Subprocess.h"
#include "tests/WaveBuilder.h"
#include "wave/SoundFiles.h"

using wave_builder::TTempDir;

// libvorbisenc keeps a block of its setup for more than two channels that nothing frees; the
// leak checker of a sanitizer build passes over it, as tests/lsan.supp has the batch program's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:vorbis_encode_setup_init\n";
}

namespace {

bool ToolsThere() {
  for (const char* Tool : {"ffmpeg", "ffprobe", "sox"}) {
    if (HaveProgram(Tool)) continue;
    if (ToolsRequired()) ADD_FAILURE() << Tool << " is missing (SONOFLEX_REQUIRE_TOOLS is set)";
    return false;
  }
  return true;
}

template <class T>
std::vector<uint8_t> BytesOf(const std::vector<T>& Values) {
  std::vector<uint8_t> Bytes(Values.size() * sizeof(T));
  std::memcpy(Bytes.data(), Values.data(), Bytes.size());
  return Bytes;
}

// Writes Bytes of Format as Name through the factory; says how many samples were clipped.
uint64_t Save(const std::string& Name, const TSoundFormat& Format,
              const std::vector<uint8_t>& Bytes, const TWriteOptions& Options = {}) {
  TRecordingSink Sink;
  const auto File = CreateSoundFile(Name, Format, Bytes.size(), TOutput::ReplaceFile, Options);
  File->Write(Bytes.data(), Bytes.size());
  File->Commit(Sink);
  return File->Clipped();
}

// The samples sox decodes, as 32-bit integers.
std::vector<int32_t> Decoded(const TTempDir& Dir, const std::string& Name) {
  const TRunResult r = RunProgram({"sox", Name, "-t", "s32", "-"}, Dir.Path);
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<int32_t> Samples(r.Out.size() / 4);
  std::memcpy(Samples.data(), r.Out.data(), Samples.size() * 4);
  return Samples;
}

}  // namespace

TEST(SndfileWriter, FloatAndWideIntegersBecomeRounded24BitFlacWithClippingCounted) {
  if (!ToolsThere()) GTEST_SKIP();
  TTempDir Dir;
  const float Step = 1.0f / float(1 << 23);
  // Full scale is one step past the largest 24-bit value, so +1.0 is clipped as 2.0 is; a NaN
  // becomes silence and counts too. 2.5 steps round to the even 2, 1.5 steps to 2.
  const std::vector<float> Floats = {0.5f,          -1.0f,       1.0f,        2.0f,
                                     std::nanf(""), 2.5f * Step, 1.5f * Step, -0.75f};
  EXPECT_EQ(Save((Dir / "f.flac").string(), TSoundFormat(2, 44100, 32, TSampleType::Float),
                 BytesOf(Floats)),
            3u);
  const std::vector<int32_t> Want = {4194304, -8388608, 8388607, 8388607, 0, 2, 2, -6291456};
  std::vector<int32_t> Got = Decoded(Dir, (Dir / "f.flac").string());
  for (int32_t& v : Got) v >>= 8;
  EXPECT_EQ(Got, Want);

  // 32-bit integers: 1.5 and 2.5 of the 24-bit steps round to 2, the largest value rounds up
  // past the range and is clipped, the smallest fits.
  const std::vector<int32_t> Ints = {384, 640, std::numeric_limits<int32_t>::max(),
                                     std::numeric_limits<int32_t>::min()};
  EXPECT_EQ(Save((Dir / "i.flac").string(), TSoundFormat(1, 48000, 32), BytesOf(Ints)), 1u);
  Got = Decoded(Dir, (Dir / "i.flac").string());
  for (int32_t& v : Got) v >>= 8;
  EXPECT_EQ(Got, (std::vector<int32_t>{2, 2, 8388607, -8388608}));
}

TEST(SndfileWriter, AiffKeepsFloatsAndWideIntegersExactly) {
  if (!ToolsThere()) GTEST_SKIP();
  TTempDir Dir;
  const std::vector<float> Floats = {0.123456789f, -0.999f, 1.5f, -2.25f};
  EXPECT_EQ(Save((Dir / "f.aifc").string(), TSoundFormat(2, 44100, 32, TSampleType::Float),
                 BytesOf(Floats)),
            0u);
  // ffmpeg, since sox would clip what lies past full scale.
  const TRunResult r = RunProgram(
      {"ffmpeg", "-v", "error", "-i", (Dir / "f.aifc").string(), "-f", "f32le", "-"}, Dir.Path);
  ASSERT_EQ(r.Out.size(), Floats.size() * 4) << r.Err;
  EXPECT_EQ(std::memcmp(r.Out.data(), Floats.data(), r.Out.size()), 0);

  const std::vector<int32_t> Ints = {1, -1, std::numeric_limits<int32_t>::max(),
                                     std::numeric_limits<int32_t>::min()};
  Save((Dir / "i.aiff").string(), TSoundFormat(1, 8000, 32), BytesOf(Ints));
  EXPECT_EQ(Decoded(Dir, (Dir / "i.aiff").string()), Ints);
}

// The window writes a sound in large pieces and the batch program in what its chain gives, and
// libvorbis encodes differently when its input comes cut differently: the same sound must make
// the same Ogg whatever the pieces (its serial number aside, which libsndfile draws anew).
TEST(SndfileWriter, TheEncodingDoesNotFollowHowTheSoundWasCut) {
  if (!ToolsThere()) GTEST_SKIP();
  TTempDir Dir;
  const TSoundFormat Format(2, 44100, 16);
  std::vector<int16_t> Samples(2 * 44100 * 3 / 2);
  uint32_t Noise = 1;
  for (size_t i = 0; i < Samples.size(); ++i) {
    Noise = Noise * 1664525u + 1013904223u;
    Samples[i] = static_cast<int16_t>(8000 * std::sin(double(i / 2) * 0.03 + double(i % 2)) +
                                      static_cast<int32_t>(Noise >> 20) - 2048);
  }
  const std::vector<uint8_t> Bytes = BytesOf(Samples);
  Save((Dir / "whole.ogg").string(), Format, Bytes);
  TRecordingSink Sink;
  {
    const auto File =
        CreateSoundFile((Dir / "cut.ogg").string(), Format, Bytes.size(), TOutput::ReplaceFile, {});
    // Pieces of 1 to 20000 bytes, most of them ending inside a frame.
    size_t Piece = 1;
    for (size_t At = 0; At < Bytes.size(); At += Piece, Piece = Piece * 7 % 20011 + 1) {
      File->Write(Bytes.data() + At, std::min(Piece, Bytes.size() - At));
    }
    File->Commit(Sink);
  }
  const auto Decode = [&](const char* Name) {
    const TRunResult r = RunProgram(
        {"ffmpeg", "-v", "error", "-i", (Dir / Name).string(), "-f", "f32le", "-"}, Dir.Path);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r.Out;
  };
  const auto Whole = Decode("whole.ogg");
  EXPECT_EQ(Whole.size(), Samples.size() * 4);
  EXPECT_TRUE(Whole == Decode("cut.ogg"));
}

TEST(SndfileWriter, TagsTravelWhereTheTypeHoldsThem) {
  if (!ToolsThere()) GTEST_SKIP();
  TTempDir Dir;
  TWriteOptions Options;
  Options.Tags = {"Песня", "Artist Name", "The Album", "2003", "A comment", "7"};
  const std::vector<uint8_t> Silence(48000 * 2 * 2 / 10, 0);  // a tenth of a second
  struct TCase {
    const char* Name;
    bool All;  // AIFF holds only the title, the author and a comment
  };
  for (const TCase& c : {TCase{"t.flac", true}, TCase{"t.ogg", true}, TCase{"t.opus", true},
                         TCase{"t.mp3", true}, TCase{"t.aiff", false}}) {
    Save((Dir / c.Name).string(), TSoundFormat(2, 48000, 16), Silence, Options);
    const TRunResult r =
        RunProgram({"ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", "-of",
                    "flat", (Dir / c.Name).string()},
                   Dir.Path);
    ASSERT_EQ(r.Status, 0) << c.Name << r.Err;
    std::string Tags = r.Out;
    for (char& ch : Tags) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto Has = [&](const std::string& Key, const std::string& Value) {
      return Tags.find("." + Key + "=\"" + Value + "\"") != std::string::npos;
    };
    EXPECT_TRUE(Has("title", "Песня") || Has("title", "\xd0\xbf\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f"))
        << c.Name << "\n"
        << r.Out;
    EXPECT_TRUE(Has(c.All ? "artist" : "author", "artist name")) << c.Name << "\n" << r.Out;
    EXPECT_TRUE(Has("comment", "a comment")) << c.Name << "\n" << r.Out;
    if (c.All) {
      EXPECT_TRUE(Has("album", "the album")) << c.Name << "\n" << r.Out;
      EXPECT_TRUE(Has("date", "2003")) << c.Name << "\n" << r.Out;
      EXPECT_TRUE(Has("track", "7")) << c.Name << "\n" << r.Out;
    }
  }
}

TEST(SndfileWriter, WhatATypeCannotHoldIsRefusedBeforeAnythingIsWritten) {
  TTempDir Dir;
  const std::vector<uint8_t> Bytes(600, 0);
  struct TCase {
    const char* Name;
    TSoundFormat Format;
    errors::TCannotHoldWhat What;
    const char* Holders;
  };
  using enum errors::TCannotHoldWhat;
  for (const TCase& c : {
           TCase{"a.opus", TSoundFormat(2, 44100, 16), SampleRate,
                 "WAVE, FLAC, Ogg Vorbis, MP3, AIFF"},
           TCase{"b.mp3", TSoundFormat(6, 48000, 16), Channels,
                 "WAVE, FLAC, Ogg Vorbis, Opus, AIFF"},
           // Opus among them: it would be resampled, as it is for a sound of 44.1 kHz.
           TCase{"c.mp3", TSoundFormat(2, 96000, 24), SampleRate,
                 "WAVE, FLAC, Ogg Vorbis, Opus, AIFF"},
           TCase{"d.flac", TSoundFormat(10, 48000, 16), Channels, "WAVE, Ogg Vorbis, Opus, AIFF"},
       }) {
    try {
      Save((Dir / c.Name).string(), c.Format, Bytes);
      ADD_FAILURE() << c.Name << " was written";
    } catch (const ESonoflexError& e) {
      const auto* Refused = std::get_if<errors::TTypeCannotHold>(&e.Error);
      ASSERT_TRUE(Refused) << c.Name;
      EXPECT_EQ(Refused->What, c.What) << c.Name;
      EXPECT_EQ(Refused->Holders, c.Holders) << c.Name;
    }
  }
  try {
    Save((Dir / "e.xyz").string(), TSoundFormat(2, 44100, 16), Bytes);
    ADD_FAILURE() << "e.xyz was written";
  } catch (const ESonoflexError& e) {
    EXPECT_TRUE(std::holds_alternative<errors::TUnknownFileType>(e.Error));
  }
  EXPECT_TRUE(Dir.Names().empty());
}
