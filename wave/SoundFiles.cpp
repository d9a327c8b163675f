#include "wave/SoundFiles.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sound/Errors.h"
#include "wave/SndfileReader.h"
#include "wave/SndfileWriter.h"
#include "wave/WaveLayout.h"
#include "wave/WaveReader.h"
#include "wave/WaveWriter.h"

namespace {

uint32_t Le32(std::string_view s, size_t At) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + At);
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

// The format tag of the first "fmt " chunk among the head's chunks (for WAVE_FORMAT_EXTENSIBLE
// the one in its sub-format's GUID), or nothing where the head does not reach one.
std::optional<unsigned> WaveTag(std::string_view Head) {
  for (size_t At = 12; At + 8 <= Head.size();) {
    const uint32_t Size = Le32(Head, At + 4);
    if (Head.substr(At, 4) == "fmt ") {
      if (Size < 16 || At + 8 + 2 > Head.size()) return std::nullopt;
      const auto* f = reinterpret_cast<const uint8_t*>(Head.data() + At + 8);
      const unsigned Tag = f[0] | f[1] << 8;
      if (Tag != wave_layout::ExtensibleTag) return Tag;
      if (Size < 40 || At + 8 + 28 > Head.size()) return std::nullopt;
      return f[24] | f[25] << 8;
    }
    if (Head.substr(At, 4) == "data") return std::nullopt;
    At += 8 + uint64_t{Size} + (Size & 1u);
  }
  return std::nullopt;
}

// The WAVE encodings the library decodes: MS ADPCM, A-law, mu-law, IMA ADPCM, GSM 6.10, G.721
// and MPEG Layer 3.
bool LibraryWaveTag(unsigned Tag) {
  for (const unsigned Known : {0x0002u, 0x0006u, 0x0007u, 0x0011u, 0x0031u, 0x0040u, 0x0055u}) {
    if (Tag == Known) return true;
  }
  return false;
}

// WAVE, RF64 and BW64 of integer or floating-point samples are ours, with their unknown sizes,
// pipes and checks; so is every file that only looks like one, or holds an encoding the library
// does not decode either, to be told why it is not read.
std::string_view OwnWave(std::string_view Head) {
  const std::string_view Id = Head.substr(0, 4);
  if (Id != "RIFF" && Id != "RF64" && Id != "BW64") return {};
  // A head too short to say its form type is ours to refuse, with its length.
  if (Head.size() < 12 || Head.substr(8, 4) != "WAVE") return "WAVE";
  const std::optional<unsigned> Tag = WaveTag(Head);
  return !Tag || !LibraryWaveTag(*Tag) ? "WAVE" : "";
}

// The name of the format the first bytes begin, for the library's formats; empty for none.
std::string_view LibraryFormat(std::string_view Head) {
  const auto Begins = [&](std::string_view Magic, size_t At = 0) {
    return Head.size() >= At + Magic.size() && Head.substr(At, Magic.size()) == Magic;
  };
  if (Begins("RIFF") || Begins("RF64") || Begins("BW64")) return "WAVE";  // the compressed ones
  if (Begins("fLaC")) return "FLAC";
  if (Begins("OggS")) return "Ogg";
  // Amiga's IFF forms are the library's to tell; any other FORM is held to AIFF's rules.
  if (Begins("FORM") && (Begins("8SVX", 8) || Begins("16SV", 8))) return "IFF";
  if (Begins("FORM")) return "AIFF";
  if (Begins("caff")) return "CAF";
  if (Begins("riff") && Begins("\x2E\x91\xCF\x11", 4)) return "W64";
  if (Begins("ID3")) return "MP3";
  if (Head.size() >= 4) {
    // An MPEG audio frame's header: sync, a version and layer that exist, a bit rate and a
    // sample rate that are not the reserved ones.
    const auto* p = reinterpret_cast<const uint8_t*>(Head.data());
    if (p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 3) & 3) != 1 && ((p[1] >> 1) & 3) != 0 &&
        (p[2] >> 4) != 15 && ((p[2] >> 2) & 3) != 3) {
      return "MP3";
    }
  }
  return {};
}

// The library's other formats (AU, VOC, NIST, ...), by its own look at the first bytes.
std::string_view LibraryGuess(std::string_view Head) {
  static thread_local std::string Kind;
  const auto Guess = SndfileRecognises(reinterpret_cast<const uint8_t*>(Head.data()), Head.size());
  Kind = Guess.value_or("");
  return Kind;
}

std::unique_ptr<ISoundReader> OpenWave(TReadStream&& Stream, std::string_view,
                                       IProgressSink* Pump) {
  return std::make_unique<TWaveReader>(std::move(Stream), Pump);
}

std::unique_ptr<ISoundReader> OpenSndfile(TReadStream&& Stream, std::string_view Kind,
                                          IProgressSink* Pump) {
  return std::make_unique<TSndfileReader>(std::move(Stream), std::string(Kind), Pump);
}

struct TReaderType {
  // The format's name when the first bytes are the reader's, else empty.
  std::string_view (*Claims)(std::string_view Head);
  std::unique_ptr<ISoundReader> (*Open)(TReadStream&& Stream, std::string_view Kind,
                                        IProgressSink* Pump);
};

// Asked in this order. The first also reads what none claims, and says why it is refused.
constexpr TReaderType ReaderTypes[] = {
    {OwnWave, OpenWave}, {LibraryFormat, OpenSndfile}, {LibraryGuess, OpenSndfile}};

}  // namespace

std::unique_ptr<ISoundReader> OpenSoundFile(const std::string& Name, TInput Input,
                                            IProgressSink* Pump) {
  TReadStream Stream(Name, Input);
  // Enough for a WAVE file's chunks up to its format, past the "JUNK" and "bext" before it.
  std::vector<char> Bytes(TReadStream::ReadAhead);
  const size_t Have = Stream.Available(Bytes.size());
  if (Have > 0) {
    Stream.ReadBuffer(Bytes.data(), Have);
    Stream.SetPosition(0);  // a pipe's first bytes are still in its read-ahead
  }
  const std::string_view Head(Bytes.data(), Have);
  for (const TReaderType& Type : ReaderTypes) {
    if (Head.empty()) break;
    if (const std::string_view Kind = Type.Claims(Head); !Kind.empty()) {
      return Type.Open(std::move(Stream), Kind, Pump);
    }
  }
  // Bytes nobody claims, in a file whose name says a format other than WAVE: WAVE's reasons
  // would mislead, so the name's format is named.
  if (Input == TInput::File) {
    const std::string Begins(Head.substr(0, std::min<size_t>(Head.size(), 4)));
    if (const auto Named = FileTypeForName(Name); Named && *Named != TFileType::Wave) {
      Raise(errors::TNotOfItsType{Name, FileTypeInfo(*Named).Label, Begins});
    }
    // The formats read but never written, by their names too.
    const std::string_view Extension = ExtensionOf(Name);
    for (const auto& [Known, Label] : {std::pair{".caf", "CAF"}, std::pair{".w64", "W64"}}) {
      if (SameLetters(Extension, Known)) Raise(errors::TNotOfItsType{Name, Label, Begins});
    }
  }
  return ReaderTypes[0].Open(std::move(Stream), {}, Pump);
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
