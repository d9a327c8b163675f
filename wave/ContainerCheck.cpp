#include "wave/ContainerCheck.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "sound/Errors.h"
#include "sound/Progress.h"
#include "wave/ReadStream.h"
#include "wave/WaveLayout.h"

namespace {

using errors::TPartKind;

// The library's own limits on what it decodes: more channels it refuses in words of its own.
constexpr uint64_t MostChannels = 1024;
constexpr uint64_t MostRate = 0x7FFFFFFF;  // SF_INFO holds the rate in an int

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint64_t Be64(const uint8_t* p) {
  return uint64_t{Be32(p)} << 32 | Be32(p + 4);
}
uint32_t Le32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint64_t Le64(const uint8_t* p) {
  return Le32(p) | uint64_t{Le32(p + 4)} << 32;
}

// A + B, or the largest count where that would not fit.
uint64_t Plus(uint64_t A, uint64_t B) {
  return A > UINT64_MAX - B ? UINT64_MAX : A + B;
}

std::string Id(const uint8_t* p, size_t n = 4) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string Number(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.10g", Value);
  return Text;
}

class TWalk {
 public:
  TWalk(TByteStream& In, const std::string& Name, std::string Format, IProgressSink* Pump)
      : In(In), Name(Name), Format(std::move(Format)), Pump(Pump), Size(In.Size()) {}

  // Up to Count bytes from At into Out; says how many the file holds.
  size_t Read(uint64_t At, void* Out, size_t Count) {
    if (At >= Size) return 0;
    In.SetPosition(At);
    return In.ReadUpTo(Out, static_cast<size_t>(std::min<uint64_t>(Count, Size - At)));
  }
  // Exactly Count bytes of the part at PartAt, which needs Needed from there: else the file is
  // cut inside it.
  void Need(uint64_t At, void* Out, size_t Count, TPartKind Kind, const std::string& Part,
            uint64_t PartAt, uint64_t Needed) {
    if (Read(At, Out, Count) < Count) PastEnd(Kind, Part, PartAt, Needed);
  }
  [[noreturn]] void PastEnd(TPartKind Kind, const std::string& Part, uint64_t At, uint64_t Needed) {
    Raise(errors::TPartPastEnd{Name, Format, Kind, Part, At, Needed, Left(At)});
  }
  [[noreturn]] void Missing(TPartKind Kind, const std::string& Part) {
    Raise(errors::TPartMissing{Name, Format, Kind, Part});
  }
  [[noreturn]] void Field(const std::string& Part, const std::string& Field, std::string Value,
                          uint64_t Min, uint64_t Max) {
    Raise(errors::THeaderField{Name, Format, Part, Field, std::move(Value), Min, Max});
  }
  void Range(const std::string& Part, const std::string& Name, uint64_t Value, uint64_t Min,
             uint64_t Max) {
    if (Value < Min || Value > Max) Field(Part, Name, std::to_string(Value), Min, Max);
  }
  void Rate(const std::string& Part, const std::string& Name, double Value) {
    if (!(Value >= 1 && Value <= MostRate)) Field(Part, Name, Number(Value), 1, MostRate);
  }
  // The frames of the data hold fewer than the header promises.
  [[noreturn]] void Short(uint64_t Holds, uint64_t Promised) {
    Raise(errors::TDecodedEndsEarly{Name, Format, Holds, Promised, ""});
  }
  uint64_t Left(uint64_t At) const { return Size - std::min(Size, At); }
  void Step() {
    if (Pump && ++Steps % 4096 == 0) Pump->ProcessMessages();
  }

  TByteStream& In;
  const std::string& Name;
  std::string Format;
  IProgressSink* Pump;
  const uint64_t Size;
  uint64_t Steps = 0;
};

// RIFF WAVE (and RF64, BW64) of the encodings the library decodes: each chunk up to the data
// within the file, a format that is a sound's, and data that is there.
void CheckWave(TWalk& w) {
  uint8_t Head[12];
  w.Need(0, Head, 12, TPartKind::Chunk, "RIFF", 0, 12);
  const std::string Form = Id(Head);
  const bool Rf64 = Form == "RF64" || Form == "BW64";
  if (Rf64) w.Format = Form;
  uint64_t Ds64Data = 0;
  unsigned BlockAlign = 0;
  bool HaveFormat = false;
  for (uint64_t At = 12;; w.Step()) {
    uint8_t h[8] = {};
    const size_t Got = w.Read(At, h, 8);
    if (Got == 0) break;
    if (Got < 8) w.PastEnd(TPartKind::Chunk, Id(h, std::min<size_t>(Got, 4)), At, 8);
    const std::string Chunk = Id(h);
    const uint32_t Size = Le32(h + 4);
    const uint64_t Body = At + 8;
    if (Chunk == "data") {
      if (!HaveFormat) w.Missing(TPartKind::Chunk, "fmt ");
      const uint64_t Data = Rf64 && Size == wave_layout::UnknownSize ? Ds64Data : Size;
      // What writers put there when they cannot go back (a pipe): the data runs to the end.
      const bool Unknown = Rf64 ? Size == wave_layout::UnknownSize && Ds64Data == 0
                                : Size == wave_layout::UnknownSize || Size == 0 ||
                                      (BlockAlign != 0 && Size == wave_layout::SoxUnknownSize /
                                                                      BlockAlign * BlockAlign);
      if (!Unknown && Data > w.Left(Body)) w.PastEnd(TPartKind::Chunk, Chunk, At, Plus(8, Data));
      return;
    }
    if (uint64_t{Size} > w.Left(Body)) w.PastEnd(TPartKind::Chunk, Chunk, At, 8 + uint64_t{Size});
    if (Chunk == "ds64" && Rf64 && Size >= 24) {
      uint8_t d[24];
      w.Read(Body, d, 24);
      Ds64Data = Le64(d + 8);
    } else if (Chunk == "fmt " && !HaveFormat) {
      if (Size < 16) w.Field("fmt ", "size", std::to_string(Size), 16, 0xFFFFFFFF);
      uint8_t f[16];
      w.Read(Body, f, 16);
      w.Range("fmt ", "Channels", Le16(f + 2), 1, MostChannels);
      w.Range("fmt ", "SampleRate", Le32(f + 4), 1, MostRate);
      BlockAlign = Le16(f + 12);  // the library's to judge: MP3 in WAVE may say 0
      HaveFormat = true;
    }
    At = Body + Size + (Size & 1u);
  }
  w.Missing(TPartKind::Chunk, HaveFormat ? "data" : "fmt ");
}

// The value of an 80-bit IEEE 754 extended number, as AIFF holds its sample rate.
double Extended(const uint8_t* p) {
  const int Exponent = (p[0] & 0x7F) << 8 | p[1];
  const double Mantissa = static_cast<double>(Be64(p + 2));
  const double Value = Exponent == 0x7FFF ? NAN : std::ldexp(Mantissa, Exponent - 16383 - 63);
  return (p[0] & 0x80) ? -Value : Value;
}

// The bytes a frame of AIFF or AIFF-C samples takes, where its compression type says; 0 where
// it packs samples into blocks of its own.
uint64_t AiffFrameBytes(const std::string& Compression, unsigned Channels, unsigned Bits) {
  unsigned Width = 0;
  if (Compression == "NONE" || Compression == "twos" || Compression == "sowt") {
    Width = (Bits + 7) / 8;
  } else if (Compression == "raw " || Compression == "ulaw" || Compression == "ULAW" ||
             Compression == "alaw" || Compression == "ALAW") {
    Width = 1;
  } else if (Compression == "in24") {
    Width = 3;
  } else if (Compression == "in32" || Compression == "fl32" || Compression == "FL32") {
    Width = 4;
  } else if (Compression == "fl64" || Compression == "FL64") {
    Width = 8;
  }
  return uint64_t{Width} * Channels;
}

// AIFF and AIFF-C: big-endian chunks in any order; the format's COMM and the samples' SSND.
void CheckAiff(TWalk& w) {
  uint8_t Head[12];
  w.Need(0, Head, 12, TPartKind::Chunk, "FORM", 0, 12);
  const bool Compressed = Id(Head + 8) == "AIFC";
  if (Id(Head + 8) != "AIFF" && !Compressed) w.Missing(TPartKind::Header, "AIFF/AIFC");
  std::optional<uint64_t> FrameBytes, Frames, Data;
  bool HaveComm = false, HaveSound = false, DataKnown = true;
  for (uint64_t At = 12; !(HaveComm && HaveSound); w.Step()) {
    uint8_t h[8] = {};
    const size_t Got = w.Read(At, h, 8);
    if (Got == 0) break;
    if (Got < 8) w.PastEnd(TPartKind::Chunk, Id(h, std::min<size_t>(Got, 4)), At, 8);
    const std::string Chunk = Id(h);
    const uint32_t Size = Be32(h + 4);
    const uint64_t Body = At + 8;
    if (Chunk == "SSND" && !HaveSound) {
      HaveSound = true;
      // A writer that cannot go back leaves 0 (ffmpeg) or sox's 0x7F000000 bytes of samples:
      // they run to the end of the file.
      DataKnown = Size != 0 && Size != 0x7F000008;
      uint8_t s[8];
      w.Need(Body, s, 8, TPartKind::Chunk, Chunk, At, 16);
      if (DataKnown && Size > w.Left(Body))
        w.PastEnd(TPartKind::Chunk, Chunk, At, 8 + uint64_t{Size});
      const uint64_t Offset = Be32(s);
      const uint64_t End = DataKnown ? Size : w.Left(Body);
      if (Offset + 8 > End) w.Field("SSND", "offset", std::to_string(Offset), 0, End - 8);
      Data = End - 8 - Offset;
      if (!DataKnown) break;  // nothing after samples that run to the end
    } else {
      if (Size > w.Left(Body)) w.PastEnd(TPartKind::Chunk, Chunk, At, 8 + uint64_t{Size});
      if (Chunk == "COMM" && !HaveComm) {
        HaveComm = true;
        const uint32_t Least = Compressed ? 22 : 18;
        if (Size < Least) w.Field("COMM", "size", std::to_string(Size), Least, 0xFFFFFFFF);
        uint8_t c[22];
        w.Read(Body, c, Least);
        const unsigned Channels = Be16(c), Bits = Be16(c + 6);
        w.Range("COMM", "numChannels", Channels, 1, MostChannels);
        w.Rate("COMM", "sampleRate", Extended(c + 8));
        const std::string Compression = Compressed ? Id(c + 18) : "NONE";
        const uint64_t Width = AiffFrameBytes(Compression, Channels, Bits);
        if (Compression == "NONE" || Compression == "twos" || Compression == "sowt") {
          w.Range("COMM", "sampleSize", Bits, 1, 32);
        }
        if (Width != 0) FrameBytes = Width;
        Frames = Be32(c + 2);
      }
    }
    At = Body + Size + (Size & 1u);
  }
  if (!HaveComm) w.Missing(TPartKind::Chunk, "COMM");
  if (!HaveSound && Frames.value_or(0) > 0) w.Missing(TPartKind::Chunk, "SSND");
  // A frame count that the samples cannot hold: the claim of a thousand channels over a stereo
  // file's bytes, or data cut short under a chunk size that was mended to fit.
  if (DataKnown && Data && FrameBytes && *Frames > *Data / *FrameBytes) {
    w.Short(*Data / *FrameBytes, *Frames);
  }
}

// Sony Wave64: GUID-named chunks whose 64-bit sizes count their own 24-byte headers, each
// body aligned to 8 bytes.
void CheckW64(TWalk& w) {
  uint8_t Head[40];
  w.Need(0, Head, 40, TPartKind::Chunk, "riff", 0, 40);
  bool HaveFormat = false;
  for (uint64_t At = 40;; w.Step()) {
    uint8_t h[24] = {};
    const size_t Got = w.Read(At, h, 24);
    if (Got == 0) break;
    if (Got < 24) w.PastEnd(TPartKind::Chunk, Id(h, std::min<size_t>(Got, 4)), At, 24);
    const std::string Chunk = Id(h);
    const uint64_t Size = Le64(h + 16);
    if (Chunk == "data") {
      if (!HaveFormat) w.Missing(TPartKind::Chunk, "fmt ");
      // ffmpeg's sizes for a pipe: the data runs to the end.
      if (Size == 0x7FFFFFFFFFFFFFFF || Size == UINT64_MAX) return;
      if (Size < 24) w.Field("data", "size", std::to_string(Size), 24, UINT64_MAX);
      if (Size > w.Left(At)) w.PastEnd(TPartKind::Chunk, Chunk, At, Size);
      return;
    }
    if (Size < 24) w.Field(Chunk, "size", std::to_string(Size), 24, UINT64_MAX);
    if (Size > w.Left(At)) w.PastEnd(TPartKind::Chunk, Chunk, At, Size);
    if (Chunk == "fmt " && !HaveFormat) {
      if (Size < 24 + 16) w.Field("fmt ", "size", std::to_string(Size), 40, UINT64_MAX);
      uint8_t f[16];
      w.Read(At + 24, f, 16);
      w.Range("fmt ", "Channels", Le16(f + 2), 1, MostChannels);
      w.Range("fmt ", "SampleRate", Le32(f + 4), 1, MostRate);
      w.Range("fmt ", "BlockAlign", Le16(f + 12), 1, 0xFFFF);
      HaveFormat = true;
    }
    At += (Size + 7) / 8 * 8;
  }
  w.Missing(TPartKind::Chunk, HaveFormat ? "data" : "fmt ");
}

// Core Audio Format: big-endian chunks with signed 64-bit sizes; the format in "desc", the
// samples in "data", whose size -1 (only as the last chunk) runs to the end.
void CheckCaf(TWalk& w) {
  uint8_t Head[8];
  w.Need(0, Head, 8, TPartKind::Header, "caff", 0, 8);
  bool HaveDesc = false;
  for (uint64_t At = 8;; w.Step()) {
    uint8_t h[12] = {};
    const size_t Got = w.Read(At, h, 12);
    if (Got == 0) break;
    if (Got < 12) w.PastEnd(TPartKind::Chunk, Id(h, std::min<size_t>(Got, 4)), At, 12);
    const std::string Chunk = Id(h);
    const uint64_t Size = Be64(h + 4);
    const uint64_t Body = At + 12;
    if (Chunk == "data" && Size == UINT64_MAX) {
      if (!HaveDesc) w.Missing(TPartKind::Chunk, "desc");
      return;
    }
    if (Size > w.Left(Body)) {
      w.PastEnd(TPartKind::Chunk, Chunk, At, Plus(12, Size));
    }
    if (Chunk == "desc" && !HaveDesc) {
      if (Size < 32) w.Field("desc", "size", std::to_string(Size), 32, UINT64_MAX);
      uint8_t d[32];
      w.Read(Body, d, 32);
      double Rate;
      const uint64_t Bits = Be64(d);
      std::memcpy(&Rate, &Bits, 8);
      w.Rate("desc", "mSampleRate", Rate);
      w.Range("desc", "mChannelsPerFrame", Be32(d + 24), 1, MostChannels);
      HaveDesc = true;
    } else if (Chunk == "data") {
      if (!HaveDesc) w.Missing(TPartKind::Chunk, "desc");
      return;
    }
    At = Body + Size;
  }
  w.Missing(TPartKind::Chunk, HaveDesc ? "data" : "desc");
}

// A Vorbis comment's DESCRIPTION (its first, in any case of the name), from the packet's
// bytes after its leading signature; empty where it has none or the packet is damaged.
std::string Description(const std::vector<uint8_t>& p, size_t At) {
  const auto Take32 = [&](uint32_t& v) {
    if (At + 4 > p.size()) return false;
    v = Le32(p.data() + At);
    At += 4;
    return true;
  };
  uint32_t Vendor = 0, Count = 0;
  if (!Take32(Vendor) || Vendor > p.size() - At) return {};
  At += Vendor;
  if (!Take32(Count)) return {};
  for (uint32_t i = 0, Length = 0; i < Count && Take32(Length) && Length <= p.size() - At; ++i) {
    const std::string_view Field(reinterpret_cast<const char*>(p.data() + At), Length);
    At += Length;
    constexpr std::string_view Key = "DESCRIPTION=";
    if (Field.size() < Key.size()) continue;
    bool Same = true;
    for (size_t k = 0; k < Key.size(); ++k) {
      const char c = Field[k] >= 'a' && Field[k] <= 'z' ? char(Field[k] - 32) : Field[k];
      Same = Same && c == Key[k];
    }
    if (Same) return std::string(Field.substr(Key.size()));
  }
  return {};
}

// Comments larger than this (cover pictures in them) are not searched for a description.
constexpr size_t LargestComment = size_t{4} << 20;

const char* FlacBlockName(unsigned Type) {
  static constexpr const char* Names[] = {"STREAMINFO",     "PADDING",  "APPLICATION", "SEEKTABLE",
                                          "VORBIS_COMMENT", "CUESHEET", "PICTURE"};
  return Type < std::size(Names) ? Names[Type] : "of a reserved type";
}

// FLAC from At (past an ID3v2 tag, where one leads): the metadata blocks within the file,
// STREAMINFO first with a sound's rate and width.
TContainerFacts::TFlac CheckFlac(TWalk& w, uint64_t Start, TContainerFacts& Facts) {
  w.Format = "FLAC";
  TContainerFacts::TFlac Flac;
  uint8_t Magic[4];
  w.Need(Start, Magic, 4, TPartKind::Header, "fLaC", Start, 4);
  bool Last = false;
  uint64_t At = Start + 4;
  for (bool First = true; !Last; First = false, w.Step()) {
    uint8_t h[4];
    w.Need(At, h, 4, TPartKind::Block, First ? "STREAMINFO" : "header", At, 4);
    Last = (h[0] & 0x80) != 0;
    const unsigned Type = h[0] & 0x7F;
    const uint64_t Length = uint64_t{h[1]} << 16 | h[2] << 8 | h[3];
    if (First && Type != 0) w.Missing(TPartKind::Block, "STREAMINFO");
    const std::string Name = FlacBlockName(Type);
    if (Length > w.Left(At + 4)) w.PastEnd(TPartKind::Block, Name, At, 4 + Length);
    if (First) {
      if (Length != 34) w.Field("STREAMINFO", "length", std::to_string(Length), 34, 34);
      uint8_t s[34];
      w.Read(At + 4, s, 34);
      Flac.MinBlock = Be16(s);
      Flac.MaxBlock = Be16(s + 2);
      Flac.MaxFrameBytes = uint32_t{s[7]} << 16 | s[8] << 8 | s[9];
      Flac.Rate = uint32_t{s[10]} << 12 | s[11] << 4 | s[12] >> 4;
      Flac.Channels = ((s[12] >> 1) & 7) + 1;
      Flac.Bits = ((s[12] & 1) << 4 | s[13] >> 4) + 1;
      Flac.Total = uint64_t{s[13] & 0x0Fu} << 32 | Be32(s + 14);
      w.Range("STREAMINFO", "sample rate", Flac.Rate, 1, 655350);
      w.Range("STREAMINFO", "bits per sample", Flac.Bits, 4, 32);
      w.Range("STREAMINFO", "maximum block size", Flac.MaxBlock, 16, 65535);
    } else if (Type == 4 && Length <= LargestComment && Facts.Description.empty()) {
      std::vector<uint8_t> Comment(static_cast<size_t>(Length));
      w.Read(At + 4, Comment.data(), Comment.size());
      Facts.Description = Description(Comment, 0);
    }
    At += 4 + Length;
  }
  Flac.FramesAt = At;
  // The frames begin with a frame header's sync code; a file that ends before its first frame
  // holds no sound only where none is promised.
  uint8_t Sync[2];
  const size_t Got = w.Read(At, Sync, 2);
  if (Got < 2 && Flac.Total > 0) w.PastEnd(TPartKind::Frame, "FLAC", At, 2);
  return Flac;
}

// Ogg: every page within the file, one stream from its beginning to its end (a page that says
// so), and a stream we know how to name.
TContainerFacts CheckOgg(TWalk& w) {
  TContainerFacts Facts;
  struct TStream {
    std::string Kind;
    unsigned Channels = 0;
    uint32_t Rate = 0;
    uint64_t PreSkip = 0;
  };
  const auto Identify = [&](uint64_t Body, uint64_t Length) {
    TStream s{"Ogg"};
    uint8_t p[20] = {};
    const size_t Have = w.Read(Body, p, static_cast<size_t>(std::min<uint64_t>(Length, 20)));
    if (Have >= 16 && std::memcmp(p, "\x01vorbis", 7) == 0) {
      s = {"Ogg Vorbis", p[11], Le32(p + 12)};
    } else if (Have >= 12 && std::memcmp(p, "OpusHead", 8) == 0) {
      s = {"Ogg Opus", p[9], 48000, Le16(p + 10)};  // Opus always decodes at 48 kHz
    } else if (Have >= 5 && std::memcmp(p,
                                        "\x7F"
                                        "FLAC",
                                        5) == 0) {
      s.Kind = "Ogg FLAC";
    }
    return s;
  };
  std::optional<TStream> First;
  uint32_t Serial = 0;
  uint64_t LastPage = 0, Granule = 0;
  bool Ended = false;
  unsigned Packet = 0;  // how many of the first stream's packets have ended
  std::vector<uint8_t> Comment;
  uint64_t At = 0;
  for (;; w.Step()) {
    uint8_t h[27 + 255] = {};
    const size_t Got = w.Read(At, h, 27);
    if (Got == 0) break;
    const bool Page = std::memcmp(h, "OggS", std::min<size_t>(Got, 4)) == 0;
    if (!Page && At > 0) break;  // what follows the pages is not the library's either
    if (Got < 27) w.PastEnd(TPartKind::Page, "", At, 27);
    const unsigned Segments = h[26];
    w.Need(At + 27, h + 27, Segments, TPartKind::Page, "", At, 27 + Segments);
    uint64_t Body = 0;
    for (unsigned i = 0; i < Segments; ++i) Body += h[27 + i];
    const uint64_t BodyAt = At + 27 + Segments;
    if (Body > w.Left(BodyAt)) w.PastEnd(TPartKind::Page, "", At, 27 + Segments + Body);
    const uint32_t PageSerial = Le32(h + 14);
    if (h[5] & 0x02) {  // the first page of a stream
      const TStream s = Identify(BodyAt, Body);
      if (!First) {
        First = s;
        Serial = PageSerial;
        w.Format = s.Kind;
      } else {
        Raise(errors::TOggStreams{w.Name, w.Format, First->Channels, First->Rate, s.Channels,
                                  s.Rate, At});
      }
    } else if (!First) {
      w.Missing(TPartKind::Header, "Vorbis/Opus/FLAC");
    }
    if (PageSerial == Serial && First && Packet < 2) {
      // The comment header is the stream's second packet, over as many segments and pages as
      // it takes.
      uint64_t Segment = BodyAt;
      for (unsigned i = 0; i < Segments && Packet < 2; Segment += h[27 + i], ++i) {
        if (Packet == 1 && Comment.size() + h[27 + i] <= LargestComment) {
          const size_t Old = Comment.size();
          Comment.resize(Old + h[27 + i]);
          w.Read(Segment, Comment.data() + Old, h[27 + i]);
        }
        if (h[27 + i] < 255) ++Packet;
      }
      if (Packet == 2) {
        const bool Vorbis =
            Comment.size() >= 7 && std::memcmp(Comment.data(), "\x03vorbis", 7) == 0;
        const bool Opus = Comment.size() >= 8 && std::memcmp(Comment.data(), "OpusTags", 8) == 0;
        if (Vorbis || Opus) Facts.Description = Description(Comment, Vorbis ? 7 : 8);
      }
    }
    if (PageSerial == Serial) {
      LastPage = At;
      Ended = (h[5] & 0x04) != 0;
      if (Le64(h + 6) != UINT64_MAX) Granule = Le64(h + 6);  // -1: no packet ends on the page
    }
    At = BodyAt + Body;
  }
  if (!First) w.Missing(TPartKind::Header, "Vorbis/Opus/FLAC");
  if (!Ended) Raise(errors::TOggUnended{w.Name, w.Format, LastPage});
  Facts.Kind = w.Format;
  if (First->Kind != "Ogg") Facts.OggFrames = Granule - std::min(Granule, First->PreSkip);
  return Facts;
}

// An MPEG audio frame's length from its header, or 0 where the 4 bytes are no header we can
// step over (no sync, a reserved field, or the free bit rate).
uint64_t MpegFrameBytes(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const unsigned Version = (h[1] >> 3) & 3, Layer = (h[1] >> 1) & 3;
  const unsigned RateIndex = h[2] >> 4, FrequencyIndex = (h[2] >> 2) & 3, Padding = (h[2] >> 1) & 1;
  if (Version == 1 || Layer == 0 || RateIndex == 0 || RateIndex == 15 || FrequencyIndex == 3) {
    return 0;
  }
  static constexpr uint16_t Rates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 II, III
  };
  static constexpr uint32_t Frequencies[3] = {44100, 48000, 32000};
  const bool Mpeg1 = Version == 3;
  const unsigned LayerNumber = 4 - Layer;  // 1, 2 or 3
  const unsigned Row = Mpeg1 ? LayerNumber - 1 : LayerNumber == 1 ? 3 : 4;
  const uint64_t BitRate = uint64_t{Rates[Row][RateIndex]} * 1000;
  const uint32_t Frequency = Frequencies[FrequencyIndex] >> (Mpeg1 ? 0 : Version == 2 ? 1 : 2);
  if (LayerNumber == 1) return (12 * BitRate / Frequency + Padding) * 4;
  const uint64_t PerSlot = LayerNumber == 3 && !Mpeg1 ? 72 : 144;
  return PerSlot * BitRate / Frequency + Padding;
}

// MP3 (and MP1, MP2): ID3v2 tags within the file, then frames, each whole; a frame header cut
// off, or a frame that runs past the end, is a file cut short. Bytes that are no frame header
// end the walk: a tag at the end, or damage that the decoder's count then shows.
TContainerFacts CheckMpeg(TWalk& w) {
  TContainerFacts Facts;
  uint64_t At = 0;
  for (uint8_t t[10]; w.Read(At, t, 3) == 3 && std::memcmp(t, "ID3", 3) == 0; w.Step()) {
    w.Need(At, t, 10, TPartKind::Tag, "ID3v2", At, 10);
    const uint64_t Size =
        uint64_t{t[6] & 0x7Fu} << 21 | (t[7] & 0x7Fu) << 14 | (t[8] & 0x7Fu) << 7 | (t[9] & 0x7Fu);
    const uint64_t Whole = 10 + Size + ((t[5] & 0x10) ? 10 : 0);
    if (Whole > w.Left(At)) w.PastEnd(TPartKind::Tag, "ID3v2", At, Whole);
    At += Whole;
  }
  uint8_t Magic[4] = {};
  if (w.Read(At, Magic, 4) == 4 && std::memcmp(Magic, "fLaC", 4) == 0) {
    Facts.Flac = CheckFlac(w, At, Facts);
    Facts.Kind = w.Format;
    return Facts;
  }
  // The first frame: at once, or after some padding, as the decoder finds it.
  constexpr size_t Search = 64 * 1024;
  std::vector<uint8_t> Bytes(Search + 4);
  const size_t Have = w.Read(At, Bytes.data(), Bytes.size());
  size_t Skip = 0;
  while (Skip + 4 <= Have && MpegFrameBytes(Bytes.data() + Skip) == 0) ++Skip;
  if (Skip + 4 > Have) {
    // A header cut short at the very end, or nothing that begins a frame.
    if (Skip < Have && Bytes[Skip] == 0xFF && Have - Skip < 4 && At + Have == w.Size) {
      w.PastEnd(TPartKind::Frame, "MPEG audio", At + Skip, 4);
    }
    w.Missing(TPartKind::Frame, "MPEG audio");
  }
  At += Skip;
  const uint8_t Kind = Bytes[Skip + 1] & 0xFE;  // the version and layer every frame shares
  for (;; w.Step()) {
    uint8_t h[4] = {};
    const size_t Got = w.Read(At, h, 4);
    if (Got == 0) break;
    const bool Sync = h[0] == 0xFF && (Got < 2 || (h[1] & 0xFE) == Kind);
    if (Got < 4) {
      if (Sync) w.PastEnd(TPartKind::Frame, "MPEG audio", At, 4);
      break;
    }
    const uint64_t Length = Sync ? MpegFrameBytes(h) : 0;
    // An ID3v1 tag after the frames is 128 bytes long, or the file was cut inside it.
    if (Length == 0 && std::memcmp(h, "TAG", 3) == 0 && w.Left(At) < 128) {
      w.PastEnd(TPartKind::Tag, "ID3v1", At, 128);
    }
    if (Length == 0) break;
    if (Length > w.Left(At)) w.PastEnd(TPartKind::Frame, "MPEG audio", At, Length);
    At += Length;
  }
  return Facts;
}

// CRC-8 (polynomial 0x07) of a FLAC frame header, CRC-16 (0x8005) of a whole frame.
uint8_t Crc8(const uint8_t* p, size_t n) {
  uint8_t c = 0;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
  }
  return c;
}

std::array<uint16_t, 256> Crc16Table() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int b = 0; b < 8; ++b)
      c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x8005 : c << 1);
    t[i] = c;
  }
  return t;
}

uint16_t Crc16(const uint8_t* p, size_t n) {
  static const std::array<uint16_t, 256> Table = Crc16Table();
  uint16_t c = 0;
  for (size_t i = 0; i < n; ++i) c = static_cast<uint16_t>((c << 8) ^ Table[(c >> 8) ^ p[i]]);
  return c;
}

// The frame header at p (Have bytes on): its first sample and block size, where it is one.
struct TFlacFrame {
  uint64_t First = 0, Block = 0;
};
std::optional<TFlacFrame> FlacFrameHeader(const uint8_t* p, size_t Have,
                                          const TContainerFacts::TFlac& Flac) {
  if (Have < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8 || (p[3] & 1) != 0) return std::nullopt;
  const bool Variable = p[1] & 1;
  const unsigned BlockCode = p[2] >> 4, RateCode = p[2] & 15, Channels = p[3] >> 4;
  if (BlockCode == 0 || RateCode == 15 || Channels > 10) return std::nullopt;
  // The coded number: UTF-8's scheme, up to 7 bytes for 36 bits.
  size_t i = 4;
  uint64_t Number = p[i];
  unsigned More = 0;
  if (Number >= 0x80) {
    if ((Number & 0xC0) == 0x80 || Number == 0xFF) return std::nullopt;
    while (Number & (0x80u >> (More + 1))) ++More;
    Number &= (0x3Fu >> More);
    ++More;
  }
  for (unsigned k = 0; k < More; ++k) {
    if (++i >= Have || (p[i] & 0xC0) != 0x80) return std::nullopt;
    Number = Number << 6 | (p[i] & 0x3F);
  }
  ++i;
  uint64_t Block = 0;
  if (BlockCode == 1) {
    Block = 192;
  } else if (BlockCode <= 5) {
    Block = uint64_t{576} << (BlockCode - 2);
  } else if (BlockCode == 6 || BlockCode == 7) {
    const size_t n = BlockCode == 6 ? 1 : 2;
    if (i + n > Have) return std::nullopt;
    Block = (n == 1 ? p[i] : (p[i] << 8 | p[i + 1])) + uint64_t{1};
    i += n;
  } else {
    Block = uint64_t{256} << (BlockCode - 8);
  }
  if (RateCode >= 12) i += RateCode == 12 ? 1 : 2;
  if (i >= Have || Crc8(p, i) != p[i]) return std::nullopt;
  const uint64_t First = Variable ? Number : Number * Flac.MaxBlock;
  return TFlacFrame{First, Block};
}

}  // namespace

TContainerFacts CheckContainer(TByteStream& In, const std::string& Name, const std::string& Kind,
                               IProgressSink* Pump) {
  TWalk w(In, Name, Kind, Pump);
  TContainerFacts Facts;
  if (Kind == "WAVE") {
    CheckWave(w);
  } else if (Kind == "AIFF") {
    CheckAiff(w);
  } else if (Kind == "W64") {
    CheckW64(w);
  } else if (Kind == "CAF") {
    CheckCaf(w);
  } else if (Kind == "FLAC") {
    Facts.Flac = CheckFlac(w, 0, Facts);
  } else if (Kind == "Ogg") {
    Facts = CheckOgg(w);
  } else if (Kind == "MP3") {
    Facts = CheckMpeg(w);
  }
  if (Facts.Kind.empty()) Facts.Kind = w.Format;
  In.SetPosition(0);
  return Facts;
}

std::optional<uint64_t> FlacFramesHeld(TByteStream& In, const TContainerFacts::TFlac& Flac) {
  const uint64_t Size = In.Size();
  if (Size < Flac.FramesAt + 8) return std::nullopt;
  // The last frame is no longer than STREAMINFO's largest, or than a frame of its block size
  // held uncompressed, with room for its header.
  const uint64_t Widest =
      Flac.MaxFrameBytes ? Flac.MaxFrameBytes + 32
                         : uint64_t{Flac.MaxBlock} * Flac.Channels * ((Flac.Bits + 8) / 8 + 1) + 64;
  const uint64_t From = Size - std::min(Size - Flac.FramesAt, Widest);
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size - From));
  const uint64_t Was = In.Position();  // where the library left the stream
  In.SetPosition(From);
  In.ReadBuffer(Bytes.data(), Bytes.size());
  In.SetPosition(Was);
  const size_t n = Bytes.size();
  const uint16_t Footer = static_cast<uint16_t>(Bytes[n - 2] << 8 | Bytes[n - 1]);
  for (size_t p = n - 8; p-- > 0;) {
    if (Bytes[p] != 0xFF || (Bytes[p + 1] & 0xFE) != 0xF8) continue;
    const auto Frame = FlacFrameHeader(Bytes.data() + p, n - p, Flac);
    if (Frame && Crc16(Bytes.data() + p, n - p - 2) == Footer) return Frame->First + Frame->Block;
  }
  return std::nullopt;
}
