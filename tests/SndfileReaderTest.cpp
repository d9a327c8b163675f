// The libsndfile formats as the window holds them: the tags a file holds, and floating-point
// samples moved unchanged, the non-finite ones too.
#include "wave/SndfileReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "sound/Progress.h"
#include "tests/WaveBuilder.h"
#include "wave/PCM_Format.h"
#include "wave/SoundFiles.h"

namespace {

using namespace wave_builder;

struct TQuiet final : IProgressSink {
  void SetProgress(int) override {}
  void ProcessMessages() override {}
};

bool Have(const char* Tool) {
  if (std::system((std::string("command -v ") + Tool + " >/dev/null").c_str()) == 0) return true;
  if (std::getenv("SONOFLEX_REQUIRE_TOOLS")) ADD_FAILURE() << Tool << " is not installed";
  return false;
}

TEST(SndfileReader, ReadsTheTagsOfEachFormat) {
  if (!Have("sox") || !Have("flac") || !Have("oggenc") || !Have("lame")) GTEST_SKIP();
  TTempDir Dir;
  const std::string d = Dir.Path.string();
  const std::string Make =
      "cd " + d + " && sox -n -r 8000 -c 1 -b 16 s.wav synth 0.1 sine 440 2>/dev/null && " +
      "flac -s -f -T TITLE=Песня -T ARTIST=A -T ALBUM=B -T DATE=2021 -T COMMENT=C " +
      "-T TRACKNUMBER=7 s.wav -o s.flac && " +
      "oggenc -Q -t Песня -a A -l B -d 2021 -c COMMENT=C -N 7 s.wav -o s.ogg && " +
      "lame --quiet --tt Песня --ta A --tl B --ty 2021 --tc C --tn 7 s.wav s.mp3";
  ASSERT_EQ(std::system(Make.c_str()), 0);
  const TSoundTags Want{"Песня", "A", "B", "2021", "C", "7"};
  for (const char* Name : {"s.flac", "s.ogg"}) {
    EXPECT_EQ(OpenSoundFile((Dir / Name).string())->Tags(), Want) << Name;
  }
  // libsndfile reads an MP3's ID3v2 title, artist, album, year and comment; its track number
  // too, where the tag holds one as a text frame.
  const TSoundTags Mp3 = OpenSoundFile((Dir / "s.mp3").string())->Tags();
  EXPECT_EQ(Mp3.Title, "Песня");
  EXPECT_EQ(Mp3.Artist, "A");
  EXPECT_EQ(Mp3.Album, "B");
  // A WAVE file of ours has none.
  EXPECT_TRUE(OpenSoundFile((Dir / "s.wav").string())->Tags().Empty());
}

// A Sun AU file of big-endian 32-bit floats: a format none of our own rules claims, which the
// library recognises by itself.
TBytes AuFloats(const std::vector<float>& Samples, uint32_t Channels) {
  TBytes b;
  const auto Be = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  };
  Be(0x2E736E64);  // ".snd"
  Be(24);
  Be(static_cast<uint32_t>(Samples.size() * 4));
  Be(6);  // 32-bit IEEE float
  Be(44100);
  Be(Channels);
  for (float f : Samples) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Be(v);
  }
  return b;
}

TEST(SndfileReader, MovesFloatingPointSamplesUnchangedNonFiniteOnesToo) {
  const float Inf = std::numeric_limits<float>::infinity();
  const std::vector<float> Samples = {
      0.5f, -0.25f, 1.5f, -3.0f, Inf, -Inf, std::numeric_limits<float>::quiet_NaN(), 1e-40f};
  TTempDir Dir;
  WriteFile(Dir / "f.au", AuFloats(Samples, 2));
  TQuiet Quiet;
  TSoundData Sound;
  TPCMFile::CreateFromFile((Dir / "f.au").string()).ReadSound(Sound, Quiet);
  EXPECT_EQ(Sound.Format(), TSoundFormat(2, 44100, 32, TSampleType::Float));
  ASSERT_EQ(Sound.Data.size(), Samples.size() * 4);
  // Bit for bit: a NaN stays the NaN it was, a denormal stays one.
  EXPECT_EQ(std::memcmp(Sound.Data.data(), Samples.data(), Sound.Data.size()), 0);
}

// Integers of 16, 24 and 32 bits and 64-bit floats keep their width through the library: the
// format says it, and the bytes are the file's samples, little-endian.
TEST(SndfileReader, KeepsTheWidthOfIntegersAndDoubles) {
  struct TCase {
    uint32_t Encoding;  // Sun AU's: 3, 4, 5 linear PCM of 2, 3, 4 bytes; 7 IEEE double
    unsigned Bytes;
    TSoundFormat Format;
  };
  for (const TCase& c :
       {TCase{3, 2, TSoundFormat(2, 44100, 16)}, TCase{4, 3, TSoundFormat(2, 44100, 24)},
        TCase{5, 4, TSoundFormat(2, 44100, 32)},
        TCase{7, 8, TSoundFormat(2, 44100, 64, TSampleType::Float)}}) {
    SCOPED_TRACE(c.Bytes);
    // Four frames of distinct bytes, each sample's sign bit clear; for doubles -0.5, -1, -1.5, ...
    TBytes Samples;
    for (unsigned i = 0; i < 8 * c.Bytes; ++i) Samples.push_back(uint8_t(0x11 + i));
    if (c.Encoding == 7) {
      for (unsigned i = 0; i < 8; ++i) {
        const double Half = -0.5 * (i + 1);
        std::memcpy(&Samples[8 * i], &Half, 8);
      }
    }
    TBytes File;
    for (uint32_t v : {0x2E736E64u, 24u, 8 * c.Bytes, c.Encoding, 44100u, 2u}) {
      for (int s = 24; s >= 0; s -= 8) File.push_back(static_cast<uint8_t>(v >> s));
    }
    for (size_t i = 0; i < Samples.size(); i += c.Bytes) {
      for (unsigned b = c.Bytes; b-- > 0;) File.push_back(Samples[i + b]);
    }
    TTempDir Dir;
    WriteFile(Dir / "w.au", File);
    TQuiet Quiet;
    TSoundData Sound;
    TPCMFile::CreateFromFile((Dir / "w.au").string()).ReadSound(Sound, Quiet);
    EXPECT_EQ(Sound.Format(), c.Format);
    EXPECT_EQ(TBytes(Sound.Data.begin(), Sound.Data.end()), Samples);
  }
}

}  // namespace
