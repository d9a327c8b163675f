// Builds WAVE files chunk by chunk, so the reader tests can make any layout a real writer makes
// (and the broken ones) without checked-in binaries.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "sound/AudioFormat.h"

// Sample bytes compared with the bytes a test expects.
inline bool operator==(const TSampleBytes& a, const std::vector<uint8_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

namespace wave_builder {

using TBytes = std::vector<uint8_t>;

inline void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(TBytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutId(TBytes& b, const std::string& Id) {
  b.insert(b.end(), Id.begin(), Id.end());
}

struct TChunk {
  std::string Id;
  TBytes Body;
  std::optional<uint32_t> SizeField = {};  // a size that lies about the body
  bool Padded = true;                      // an odd body's pad byte, which a few writers leave out
};

inline TChunk Fmt(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits,
                  uint32_t ExtraBytes = 0) {
  TChunk c{"fmt ", {}};
  const uint16_t Align = static_cast<uint16_t>(Channels * ((Bits + 7) / 8));
  Put16(c.Body, Tag);
  Put16(c.Body, Channels);
  Put32(c.Body, Rate);
  Put32(c.Body, Rate * Align);
  Put16(c.Body, Align);
  Put16(c.Body, Bits);
  if (ExtraBytes >= 2) Put16(c.Body, ExtraBytes - 2);  // cbSize, as fmt 18 writers do
  c.Body.resize(16 + ExtraBytes, 0);
  return c;
}

// WAVE_FORMAT_EXTENSIBLE with the standard sub-format GUID of SubTag (1 = PCM, 3 = float).
inline TChunk FmtExtensible(uint16_t Channels, uint32_t Rate, uint16_t Bits, uint16_t SubTag = 1,
                            uint32_t Mask = 0x3) {
  TChunk c = Fmt(0xFFFE, Channels, Rate, Bits);
  Put16(c.Body, 22);
  Put16(c.Body, Bits);
  Put32(c.Body, Mask);
  Put32(c.Body, SubTag);
  for (uint8_t b : {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
    c.Body.push_back(b);
  }
  return c;
}

inline TChunk Fact(uint32_t Frames) {
  TChunk c{"fact", {}};
  Put32(c.Body, Frames);
  return c;
}

inline TChunk ListInfo() {  // what ffmpeg writes: LIST INFO ISFT "Lavf59.27.100"
  TChunk c{"LIST", {}};
  PutId(c.Body, "INFOISFT");
  Put32(c.Body, 14);
  PutId(c.Body, "Lavf59.27.100");
  c.Body.push_back(0);
  return c;
}

inline TChunk Data(TBytes Bytes) {
  return TChunk{"data", std::move(Bytes)};
}

// A chunk whose size field says Size, whatever its body holds.
inline TChunk Claiming(TChunk c, uint32_t Size) {
  c.SizeField = Size;
  return c;
}

inline TChunk Unpadded(TChunk c) {
  c.Padded = false;
  return c;
}

// Chunks after "RIFF", size, form type; odd bodies get their pad byte unless told otherwise.
inline TBytes Riff(const std::vector<TChunk>& Chunks, const std::string& RiffId = "RIFF",
                   const std::string& Form = "WAVE", std::optional<uint32_t> RiffSize = {}) {
  TBytes b;
  PutId(b, RiffId);
  Put32(b, 0);
  PutId(b, Form);
  for (const TChunk& c : Chunks) {
    PutId(b, c.Id);
    Put32(b, c.SizeField.value_or(static_cast<uint32_t>(c.Body.size())));
    b.insert(b.end(), c.Body.begin(), c.Body.end());
    if (c.Body.size() % 2 && c.Padded) b.push_back(0);
  }
  const uint32_t Size = RiffSize.value_or(static_cast<uint32_t>(b.size() - 8));
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(Size >> (8 * i));
  return b;
}

inline void WriteFile(const std::filesystem::path& Path, const TBytes& Bytes) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
}

inline TBytes ReadFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(In), {});
}

inline TBytes Ramp(size_t Count, uint8_t Start = 1) {
  TBytes b(Count);
  for (size_t i = 0; i < Count; ++i) b[i] = static_cast<uint8_t>(Start + i * 7);
  return b;
}

// A fresh folder per test, removed afterwards.
class TTempDir {
 public:
  TTempDir() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "sonoflex-test-XXXXXX");
    Path = mkdtemp(Pattern.data());
  }
  ~TTempDir() { std::filesystem::remove_all(Path); }
  std::filesystem::path operator/(const std::string& Name) const { return Path / Name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(Path)) {
      v.push_back(e.path().filename());
    }
    std::sort(v.begin(), v.end());
    return v;
  }
  std::filesystem::path Path;
};

}  // namespace wave_builder
