#include "wave/FileTypes.h"

#include <algorithm>

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto Lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

namespace {

constexpr const char* WaveExtensions[] = {".wav", ".wave"};
constexpr const char* FlacExtensions[] = {".flac"};
constexpr const char* OggExtensions[] = {".ogg", ".oga"};
constexpr const char* OpusExtensions[] = {".opus"};
constexpr const char* Mp3Extensions[] = {".mp3"};
constexpr const char* AiffExtensions[] = {".aiff", ".aif", ".aifc"};

// The rates the Opus encoder takes as they are, and those of MPEG-1, 2 and 2.5 Layer III
// (LAME's).
constexpr uint32_t OpusRates[] = {8000, 12000, 16000, 24000, 48000};
constexpr uint32_t Mp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Defaults a listener would choose: Vorbis q6 (about 190 kbit/s for stereo), Opus about 70
// kbit/s a channel, MP3 LAME's VBR -V2 (about 190 kbit/s), and FLAC's level 5, its own default.
constexpr TFileTypeInfo Types[] = {
    {TFileType::Wave, "wav", "WAVE", WaveExtensions, "audio/x-wav", false, std::nullopt, true},
    {TFileType::Flac, "flac", "FLAC", FlacExtensions, "audio/flac", false, 0.625, true},
    {TFileType::OggVorbis, "ogg", "Ogg Vorbis", OggExtensions, "audio/x-vorbis+ogg", true, 0.6,
     true},
    {TFileType::Opus, "opus", "Opus", OpusExtensions, "audio/x-opus+ogg", true, 0.25, true,
     OpusRates, 48000},
    {TFileType::Mp3, "mp3", "MP3", Mp3Extensions, "audio/mpeg", true, 0.8, true, Mp3Rates},
    {TFileType::Aiff, "aiff", "AIFF", AiffExtensions, "audio/aiff", false, std::nullopt, false},
};

}  // namespace

uint32_t TFileTypeInfo::RateFor(uint32_t Rate) const {
  // No rate at all is no sound, for the writer to refuse.
  if (Rates.empty() || Rate == 0) return Rate;
  const auto Above = std::lower_bound(Rates.begin(), Rates.end(), Rate);
  if (Above != Rates.end() && *Above == Rate) return Rate;
  if (Resamples != 0) return Resamples;
  return Above != Rates.end() ? *Above : Rates.back();
}

std::string TFileTypeInfo::RateList() const {
  std::string List;
  for (const uint32_t Rate : Rates)
    List.append(List.empty() ? "" : ", ").append(std::to_string(Rate));
  return List;
}

std::span<const TFileTypeInfo> FileTypes() {
  return Types;
}

const TFileTypeInfo& FileTypeInfo(TFileType Type) {
  for (const TFileTypeInfo& Info : Types) {
    if (Info.Type == Type) return Info;
  }
  return Types[0];
}

const TFileTypeInfo* FindFileType(std::string_view Name) {
  for (const TFileTypeInfo& Info : Types) {
    if (SameLetters(Name, Info.Word)) return &Info;
    for (std::string_view Extension : Info.Extensions) {
      if (SameLetters(Name, Extension) || SameLetters(Name, Extension.substr(1))) return &Info;
    }
  }
  return nullptr;
}

std::string KnownExtensions() {
  std::string List;
  for (const TFileTypeInfo& Info : Types) {
    for (const char* Extension : Info.Extensions)
      List.append(List.empty() ? "" : ", ").append(Extension);
  }
  return List;
}

std::string_view ExtensionOf(std::string_view Name) {
  Name.remove_prefix(Name.find_last_of('/') + 1);  // npos + 1 is 0: no folder
  const size_t Dot = Name.find_last_of('.');
  // A leading dot names a hidden file, not an extension.
  if (Dot == std::string_view::npos || Dot == 0) return {};
  return Name.substr(Dot);
}

std::optional<TFileType> FileTypeForName(const std::string& Name) {
  const std::string_view Extension = ExtensionOf(Name);
  if (Extension.empty()) return TFileType::Wave;
  for (const TFileTypeInfo& Info : Types) {
    for (std::string_view Known : Info.Extensions) {
      if (SameLetters(Extension, Known)) return Info.Type;
    }
  }
  return std::nullopt;
}
