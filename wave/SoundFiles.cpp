#include "wave/SoundFiles.h"

#include <string_view>

#include "sound/Errors.h"
#include "wave/SndfileWriter.h"
#include "wave/WaveReader.h"
#include "wave/WaveWriter.h"

namespace {

// The first bytes a reader looks at to claim a file: a RIFF header's 12.
constexpr size_t HeadBytes = 12;

bool IsWave(std::string_view Head) {
  const std::string_view Id = Head.substr(0, 4);
  return Id == "RIFF" || Id == "RF64" || Id == "BW64";
}

std::unique_ptr<ISoundReader> OpenWave(TReadStream&& Stream, IProgressSink* Pump) {
  return std::make_unique<TWaveReader>(std::move(Stream), Pump);
}

struct TReaderType {
  bool (*Claims)(std::string_view Head);
  std::unique_ptr<ISoundReader> (*Open)(TReadStream&& Stream, IProgressSink* Pump);
};

// Asked in this order. The first also reads what none claims, and says why it is refused.
constexpr TReaderType ReaderTypes[] = {{IsWave, OpenWave}};

}  // namespace

std::unique_ptr<ISoundReader> OpenSoundFile(const std::string& Name, TInput Input,
                                            IProgressSink* Pump) {
  TReadStream Stream(Name, Input);
  char Bytes[HeadBytes] = {};
  const size_t Have = Stream.Available(HeadBytes);
  if (Have > 0) {
    Stream.ReadBuffer(Bytes, Have);
    Stream.SetPosition(0);  // a pipe's first bytes are still in its read-ahead
  }
  const std::string_view Head(Bytes, Have);
  for (const TReaderType& Type : ReaderTypes) {
    if (Type.Claims(Head)) return Type.Open(std::move(Stream), Pump);
  }
  return ReaderTypes[0].Open(std::move(Stream), Pump);
}

namespace {

constexpr const char* WaveExtensions[] = {".wav", ".wave"};
constexpr const char* FlacExtensions[] = {".flac"};
constexpr const char* OggExtensions[] = {".ogg", ".oga"};
constexpr const char* OpusExtensions[] = {".opus"};
constexpr const char* Mp3Extensions[] = {".mp3"};
constexpr const char* AiffExtensions[] = {".aiff", ".aif", ".aifc"};

// Defaults a listener would choose: Vorbis q6 (about 190 kbit/s for stereo), Opus about 70
// kbit/s a channel, MP3 LAME's VBR -V2 (about 190 kbit/s), and FLAC's level 5, its own default.
constexpr TFileTypeInfo Types[] = {
    {TFileType::Wave, "wav", "WAVE", WaveExtensions, "audio/x-wav", false, std::nullopt, true},
    {TFileType::Flac, "flac", "FLAC", FlacExtensions, "audio/flac", false, 0.625, true},
    {TFileType::OggVorbis, "ogg", "Ogg Vorbis", OggExtensions, "audio/x-vorbis+ogg", true, 0.6,
     true},
    {TFileType::Opus, "opus", "Opus", OpusExtensions, "audio/x-opus+ogg", true, 0.25, true},
    {TFileType::Mp3, "mp3", "MP3", Mp3Extensions, "audio/mpeg", true, 0.8, true},
    {TFileType::Aiff, "aiff", "AIFF", AiffExtensions, "audio/aiff", false, std::nullopt, false},
};

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto Lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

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

std::unique_ptr<ISoundWriter> CreateSoundFile(const std::string& Name, const TSoundFormat& Format,
                                              std::optional<uint64_t> DataSize, TOutput Output,
                                              const TWriteOptions& Options) {
  const std::optional<TFileType> Type = Options.Type ? Options.Type : FileTypeForName(Name);
  if (!Type) {
    Raise(errors::TUnknownFileType{Name, std::string(ExtensionOf(Name)), KnownExtensions()});
  }
  switch (*Type) {
    case TFileType::Wave:
      // The designed 44-byte header has no room for tags: WAVE carries none.
      return std::make_unique<TWaveWriter>(Name, Format, DataSize, Output);
    case TFileType::Flac:
    case TFileType::OggVorbis:
    case TFileType::Opus:
    case TFileType::Mp3:
    case TFileType::Aiff:
      return std::make_unique<TSndfileWriter>(Name, Format, *Type, Output, Options);
  }
  return nullptr;
}
