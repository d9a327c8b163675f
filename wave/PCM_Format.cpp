#include "wave/PCM_Format.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "sound/Errors.h"
#include "sound/Progress.h"
#include "sound/SampleBuffer.h"

namespace {

// Sample bytes move in blocks of at most this many, split further where the gauge changes.
constexpr uint64_t TransferBlock = 256 * 1024;

// What a writer that cannot seek back puts where the data chunk's size belongs.
constexpr uint32_t UnknownSize = 0xFFFFFFFF;
constexpr uint32_t SoxUnknownSize = 0x7FFFF000;

constexpr unsigned PcmTag = 1;
constexpr unsigned ExtensibleTag = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_* = {tag}-0000-0010-8000-00AA00389B71; the first 4 bytes hold the tag.
constexpr std::array<uint8_t, 12> SubFormatTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                   0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The header fields a sound's format gives, refused where a field cannot hold them truly.
struct THeaderFields {
  uint16_t BlockAlign;
  uint32_t ByteRate;
};

THeaderFields HeaderFields(const TSoundFormat& Format) {
  const unsigned Bits = Format.BitsPerSample;
  const uint64_t Align = Format.FrameBytes();
  if (Align > 0xFFFF) {
    Raise({.Kind = TErrorKind::FrameTooWide,
           .Value = Align,
           .Channels = Format.Channels,
           .Bits = Bits});
  }
  const uint64_t Rate = uint64_t{Format.SampleRate} * Align;
  if (Rate > 0xFFFFFFFF) Raise({.Kind = TErrorKind::ByteRateTooLarge, .Value = Rate});
  return {static_cast<uint16_t>(Align), static_cast<uint32_t>(Rate)};
}

// The header is checked before the file system is touched.
const std::string& Writable(const std::string& FileName, const TSoundFormat& Format) {
  HeaderFields(Format);
  return FileName;
}

// A pipe's sound grows as it arrives; memory running out says how much was asked for.
void Grow(TSampleBytes& Data, size_t Size) {
  try {
    Data.resize(Size);
  } catch (const std::bad_alloc&) {
    Raise({.Kind = TErrorKind::OutOfMemory, .Size = Size});
  } catch (const std::length_error&) {
    Raise({.Kind = TErrorKind::OutOfMemory, .Size = Size});
  }
}

}  // namespace

TPCMFile TPCMFile::CreateFromFile(const std::string& FileName, IProgressSink* Pump,
                                  TFileMode Mode) {
  return TPCMFile(FileName, Pump, Mode);
}

TPCMFile::TPCMFile(const std::string& FileName, IProgressSink* Pump, TFileMode Mode)
    : TAudioFile(FileName, Mode) {
  const auto Refuse = [](TErrorKind Kind, std::string Chunk = {}) {
    Raise({.Kind = Kind, .Chunk = std::move(Chunk)});
  };
  const uint64_t FileSize = Size();
  if (const size_t Head = Available(12); Head < 12) {
    Raise({.Kind = TErrorKind::FileTooShort, .Size = Head});
  }
  ReadString(RiffId, 4);
  RiffSize = ReadUInt32();  // not trusted: writers often get it wrong; the file's length counts
  ReadString(WaveId, 4);
  if (RiffId == "RIFX") Refuse(TErrorKind::BigEndianRiff, RiffId);
  const bool Rf64 = RiffId == "RF64" || RiffId == "BW64";
  if (RiffId != "RIFF" && !Rf64) Refuse(TErrorKind::NotRiff, RiffId);
  if (WaveId != "WAVE") Refuse(TErrorKind::NotWave, WaveId);

  // Walk the chunks up to "data"; everything else before it is skipped, everything after it
  // ignored. Each step moves on by at least 8 bytes, so the walk ends at the file's end.
  uint64_t Chunks = 0;
  bool HaveDs64 = false;
  std::string Id;
  while (CanRead(8)) {
    // A file of millions of empty chunks keeps the window live while it is walked.
    if (Pump && ++Chunks % 16384 == 0) Pump->ProcessMessages();
    ReadString(Id, 4);
    const uint32_t ChunkSize = ReadUInt32();
    const uint64_t Body = Position();
    if (Id == "ds64" && Rf64 && !HaveDs64 && ChunkSize >= 24) {
      HaveDs64 = true;
      ReadUInt64();  // the RIFF size: not trusted, as above
      Ds64DataSize = ReadUInt64();
    }
    if (Id == "data") {
      if (FmtId.empty()) Refuse(TErrorKind::DataBeforeFormat);
      if (Rf64 && !HaveDs64) Refuse(TErrorKind::Ds64Missing, RiffId);
      DataId = Id;
      DataPos = Body;
      DataSize = Rf64 && ChunkSize == UnknownSize ? Ds64DataSize : ChunkSize;
      const uint64_t Present = FileSize - std::min(FileSize, Body);
      const uint64_t Frame = BlockAlign;
      // What writers put there when they cannot go back to write the size (they write to a
      // pipe): ffmpeg 0xFFFFFFFF, or in RF64 a ds64 size of 0; sox 0x7FFFF000. A marker means
      // unknown wherever it is read, however much the file holds. So does the 0 of a recording
      // that was never finished, when samples rather than another chunk follow it.
      const bool Unknown = Rf64 ? ChunkSize == UnknownSize && Ds64DataSize == 0
                                : ChunkSize == UnknownSize || ChunkSize == SoxUnknownSize ||
                                      (ChunkSize == 0 && SamplesFollow(Body, FileSize));
      if (Unknown && !Seekable()) {
        SizeKnown = false;  // the data runs to the end of the stream
        DataSize = 0;
      } else if (Unknown) {
        DataSize = Present / Frame * Frame;  // to the end of the file, whole frames
      } else if (Seekable() && DataSize > Present) {
        // Checked before anything is allocated: a short file cannot make us reserve gigabytes.
        Raise({.Kind = TErrorKind::StreamRead,
               .Path = Name(),
               .Chunk = Id,
               .Size = DataSize,
               .Present = Present});
      }
      return;
    }
    if (Id == "fmt " && FmtId.empty()) {
      FmtId = Id;
      FmtSize = ChunkSize;
      ReadFormat(ChunkSize);
    } else if (!FmtId.empty()) {
      ExtraId = Id;
      ExtraPos = Body;
      ExtraSize = ChunkSize;
    }
    SetPosition(Body + ChunkSize + (ChunkSize & 1u));  // odd bodies carry a pad byte
  }
  if (FmtId.empty()) Refuse(TErrorKind::NoFormatChunk);
  Refuse(TErrorKind::NoDataChunk);
}

// Whether the bytes at Body, after a data chunk's header that says 0, are samples rather than
// the header of a further chunk: four printable characters and, in a file, a size that fits.
bool TPCMFile::SamplesFollow(uint64_t Body, uint64_t FileSize) {
  const size_t Have = Available(8);
  if (Have < 8) return Have > 0;
  uint8_t Head[8];
  ReadBuffer(Head, 8);
  SetPosition(Body);
  const bool Printable =
      std::all_of(Head, Head + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
  const uint64_t Size = Head[4] | Head[5] << 8 | Head[6] << 16 | uint64_t{Head[7]} << 24;
  const bool Fits = !Seekable() || Body + 8 + Size <= FileSize;
  return !(Printable && Fits);
}

void TPCMFile::ReadFormat(uint32_t Size) {
  if (Size < 16) Raise({.Kind = TErrorKind::FormatChunkTooShort, .Size = Size});
  FormatTag = ReadUInt16();
  Channels = ReadUInt16();
  SampleRate = ReadUInt32();
  ByteRate = ReadUInt32();
  BlockAlign = ReadUInt16();
  BitsPerSample = ReadUInt16();

  unsigned ValidBits = 0;
  if (FormatTag == ExtensibleTag) {
    if (Size < 40) Raise({.Kind = TErrorKind::ExtensibleTooShort, .Size = Size});
    uint8_t Extension[24];  // cbSize, valid bits, channel mask, sub-format GUID
    ReadBuffer(Extension, sizeof Extension);
    ValidBits = Extension[2] | Extension[3] << 8;
    const uint8_t* Guid = Extension + 8;
    const unsigned SubTag = Guid[0] | Guid[1] << 8 | Guid[2] << 16 | unsigned{Guid[3]} << 24;
    const bool Standard = std::equal(SubFormatTail.begin(), SubFormatTail.end(), Guid + 4);
    if (!Standard || SubTag != PcmTag) {
      char Text[40];
      std::snprintf(Text, sizeof Text,
                    "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid[3],
                    Guid[2], Guid[1], Guid[0], Guid[5], Guid[4], Guid[7], Guid[6], Guid[8], Guid[9],
                    Guid[10], Guid[11], Guid[12], Guid[13], Guid[14], Guid[15]);
      Raise({.Kind = TErrorKind::UnsupportedSubFormat,
             .Value = SubTag,
             .Text = Text,
             .Known = Standard});
    }
  } else if (FormatTag != PcmTag) {
    Raise({.Kind = TErrorKind::UnsupportedFormat, .Value = FormatTag});
  }
  if (Channels == 0) Raise({TErrorKind::NoChannels});
  if (BitsPerSample < 8 || BitsPerSample > 32) {
    Raise({.Kind = TErrorKind::UnsupportedBits, .Value = BitsPerSample});
  }
  if (ValidBits > BitsPerSample) {
    Raise({.Kind = TErrorKind::ValidBitsPastContainer, .Value = ValidBits, .Bits = BitsPerSample});
  }
  const unsigned Least = TSoundFormat(Channels, SampleRate, BitsPerSample).BytesPerSample();
  const uint64_t Narrowest = uint64_t{Least} * Channels;
  if (Narrowest > 0xFFFF) {
    Raise({.Kind = TErrorKind::FrameTooWide,
           .Value = Narrowest,
           .Channels = Channels,
           .Bits = BitsPerSample});
  }
  // The slot of a sample: BlockAlign / Channels bytes, at least what its bits need and at most
  // what a 32-bit sample takes.
  const unsigned Width = BlockAlign / Channels;
  if (BlockAlign % Channels != 0 || Width < Least || Width > 4) {
    Raise({.Kind = TErrorKind::BadBlockAlign,
           .Value = BlockAlign,
           .Channels = Channels,
           .Bits = BitsPerSample});
  }
  if (SampleRate == 0) Raise({TErrorKind::ZeroSampleRate});
  const uint64_t Rate = uint64_t{SampleRate} * BlockAlign;
  if (Rate > 0xFFFFFFFF) Raise({.Kind = TErrorKind::ByteRateTooLarge, .Value = Rate});
}

TSoundFormat TPCMFile::SoundFormat() const {
  const unsigned Width = Channels ? BlockAlign / Channels : 0;
  const bool Wider = Width > TSoundFormat(Channels, SampleRate, BitsPerSample).BytesPerSample();
  return {Channels, SampleRate, static_cast<uint16_t>(Wider ? 8 * Width : BitsPerSample)};
}

void TPCMFile::ReadSound(TSoundData& Sound, IProgressSink& Gauge) {
  // Everything is read aside first, so a failure leaves Sound exactly as it was.
  TSampleBytes Data;
  SetPosition(DataPos);
  if (Seekable() || SizeKnown) {
    // A pipe only claims its size: the buffer grows with what really arrives.
    if (Seekable()) Data = NewSampleBuffer(DataSize, Gauge);
    TProgressCounter Counter(Gauge, DataSize);
    Counter.Loop(0, DataSize, 0, TransferBlock, [&](uint64_t Begin, uint64_t End) {
      if (!Seekable()) Grow(Data, End);
      ReadBuffer(Data.data() + Begin, End - Begin);
    });
  } else {
    // Up to the end of the stream, then whole frames only.
    while (CanRead(1)) {
      const size_t Old = Data.size();
      Grow(Data, Old + TransferBlock);
      size_t Got = 0;
      while (Got < TransferBlock && CanRead(1)) {
        const size_t Part = std::min<size_t>(TransferBlock - Got, 32 * 1024);
        const size_t n = CanRead(Part) ? Part : 1;
        ReadBuffer(Data.data() + Old + Got, n);
        Got += n;
      }
      Data.resize(Old + Got);
      Gauge.ProcessMessages();
    }
    Data.resize(Data.size() / BlockAlign * BlockAlign);
    DataSize = Data.size();
  }
  const TSoundFormat Format = SoundFormat();
  Sound.Data = std::move(Data);
  Sound.Channels = Format.Channels;
  Sound.SampleRate = Format.SampleRate;
  Sound.BitsPerSample = Format.BitsPerSample;
}

void TPCMFile::CreateFromSound(const std::string& FileName, const TSoundData& Sound,
                               IProgressSink& Gauge) {
  TPCMFile File(FileName, Sound.Format(), Sound.Data.size(), TFileMode::CreateReplacing);
  const uint64_t Length = Sound.Data.size();
  TProgressCounter Counter(Gauge, Length);
  Counter.Loop(0, Length, 0, TransferBlock, [&](uint64_t Begin, uint64_t End) {
    File.WriteSamples(Sound.Data.data() + Begin, End - Begin);
  });
  File.Finish(Gauge);
}

TPCMFile TPCMFile::CreateForWriting(const std::string& FileName, const TSoundFormat& Format,
                                    uint64_t DataSize, TFileMode Mode) {
  return TPCMFile(FileName, Format, DataSize, Mode);
}

TPCMFile::TPCMFile(const std::string& FileName, const TSoundFormat& Format, uint64_t Length,
                   TFileMode Mode)
    : TAudioFile(Writable(FileName, Format), Mode) {
  const THeaderFields Fields = HeaderFields(Format);
  const bool Rf64 = Length > MaxPlainDataSize;
  RiffId = Rf64 ? "RF64" : "RIFF";
  RiffSize = Rf64 ? UnknownSize : static_cast<uint32_t>(Length + 36);
  WaveId = "WAVE";
  FmtId = "fmt ";
  FmtSize = 16;
  FormatTag = PcmTag;
  Channels = Format.Channels;
  SampleRate = Format.SampleRate;
  BitsPerSample = Format.BitsPerSample;
  BlockAlign = Fields.BlockAlign;
  ByteRate = Fields.ByteRate;
  DataId = "data";
  DataSize = Length;

  WriteString(RiffId, 4);
  WriteUInt32(RiffSize);
  WriteString(WaveId, 4);
  if (Rf64) {
    // The 64-bit sizes go in a "ds64" chunk first; the 32-bit fields say to look there.
    WriteString("ds64", 4);
    WriteUInt32(28);
    WriteUInt64(Length + 72);  // the RIFF size: everything after its own field
    WriteUInt64(Length);
    WriteUInt64(BlockAlign ? Length / BlockAlign : 0);  // frames
    WriteUInt32(0);                                     // no table of further sizes
  }
  WriteString(FmtId, 4);
  WriteUInt32(FmtSize);
  WriteUInt16(FormatTag);
  WriteUInt16(Channels);
  WriteUInt32(SampleRate);
  WriteUInt32(ByteRate);
  WriteUInt16(BlockAlign);
  WriteUInt16(BitsPerSample);
  WriteString(DataId, 4);
  WriteUInt32(Rf64 ? UnknownSize : static_cast<uint32_t>(Length));
  DataPos = Position();
}

namespace {

bool AllZero(const uint8_t* Bytes, size_t Count) {
  return Count > 0 && Bytes[0] == 0 && std::memcmp(Bytes, Bytes + 1, Count - 1) == 0;
}

}  // namespace

void TPCMFile::WriteSamples(const uint8_t* Bytes, size_t Count) {
  // Long silences of a file are left as holes, which read back as zeros: a 5-fold slow-down
  // of a mostly silent recording costs neither the disk space nor the time of writing them.
  constexpr size_t Hole = 16 * 1024;
  if (Seekable() && Count >= Hole && AllZero(Bytes, Count)) {
    SetPosition(Position() + Count);
  } else {
    WriteBuffer(Bytes, Count);
  }
  Written += Count;
}

void TPCMFile::Finish(IProgressSink& Sink) {
  // A header that promises more (or fewer) bytes than were written would be a lie on disk.
  if (Written != DataSize) {
    Raise({.Kind = TErrorKind::StreamWrite, .Path = Name(), .Size = DataSize, .Present = Written});
  }
  Commit(Sink);
}
