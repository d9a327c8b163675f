#include "wave/WaveReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>

#include "sound/Errors.h"
#include "sound/Progress.h"
#include "sound/SampleBuffer.h"
#include "sound/Transfer.h"
#include "wave/WaveLayout.h"

using namespace wave_layout;

namespace {

// KSDATAFORMAT_SUBTYPE_* = {tag}-0000-0010-8000-00AA00389B71; the first 4 bytes hold the tag.
constexpr std::array<uint8_t, 12> SubFormatTail = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                   0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A pipe's sound grows as it arrives; memory running out says how much was asked for.
void Grow(TSampleBytes& Data, size_t Size) {
  AllocateOrRaise(Size, [&] { Data.resize(Size); });
}

}  // namespace

TWaveReader::TWaveReader(TReadStream&& Input, IProgressSink* Pump) : Stream(std::move(Input)) {
  const std::string& Name = Stream.Name();
  const uint64_t FileSize = Stream.Size();
  if (const size_t Head = Stream.Available(12); Head < 12) {
    Raise(errors::TFileTooShort{Name, Head});
  }
  const std::string RiffId = Stream.ReadString(4);
  Stream.ReadUInt32();  // the RIFF size, not trusted: writers often get it wrong; the file's
                        // length counts
  const std::string WaveId = Stream.ReadString(4);
  if (RiffId == "RIFX") Raise(errors::TBigEndianRiff{Name});
  const bool Rf64 = RiffId == "RF64" || RiffId == "BW64";
  if (RiffId != "RIFF" && !Rf64) Raise(errors::TNotRiff{Name, RiffId});
  if (WaveId != "WAVE") Raise(errors::TNotWave{Name, WaveId});

  // Walk the chunks up to "data"; everything else before it is skipped, everything after it
  // ignored. Each step moves on by at least 8 bytes, so the walk ends at the file's end.
  uint64_t Chunks = 0;
  bool HaveDs64 = false;
  std::optional<uint64_t> FormatAt;  // where the format chunk begins
  TFormatChunk Format;
  uint64_t Ds64DataSize = 0;
  // A data chunk before any format chunk: the walk goes on only to tell "no format chunk" from
  // "the format chunk comes too late".
  bool DataFirst = false;
  while (Stream.CanRead(8)) {
    // A file of millions of empty chunks keeps the window live while it is walked.
    if (Pump && ++Chunks % 16384 == 0) Pump->ProcessMessages();
    const uint64_t At = Stream.Position();
    const std::string Id = Stream.ReadString(4);
    const uint32_t ChunkSize = Stream.ReadUInt32();
    const uint64_t Body = Stream.Position();
    if (Id == "data" && FormatAt) {
      if (Rf64 && !HaveDs64) Raise(errors::TDs64Missing{Name, RiffId});
      DataPos = Body;
      Size = Rf64 && ChunkSize == UnknownSize ? Ds64DataSize : ChunkSize;
      const uint64_t Frame = BlockAlign;
      // What writers put there when they cannot go back to write the size (they write to a
      // pipe): ffmpeg 0xFFFFFFFF, or in RF64 a ds64 size of 0; sox 0x7FFFF000 rounded down to
      // whole frames (0x7FFFEFFF for 24-bit mono). A marker means
      // unknown wherever it is read, however much the file holds. So does the 0 of a recording
      // that was never finished, when samples rather than another chunk follow it.
      const bool Unknown = Rf64 ? ChunkSize == UnknownSize && Ds64DataSize == 0
                                : ChunkSize == UnknownSize ||
                                      (Frame != 0 && ChunkSize == SoxUnknownSize / Frame * Frame) ||
                                      (ChunkSize == 0 && SamplesFollow(Body, FileSize, Pump));
      // What a pipe had to be read into to tell is the data, and read from there.
      if (Spool) DataPos = 0;
      const uint64_t Present = Spool ? Spool->Size() : FileSize - std::min(FileSize, Body);
      if (Unknown && !Seekable()) {
        Known = false;  // the data runs to the end of the stream
        Size = 0;
      } else if (Unknown) {
        Size = Present / Frame * Frame;  // to the end of the file, whole frames
      } else if (Stream.Seekable() && Size > Present) {
        // Checked before anything is allocated: a short file cannot make us reserve gigabytes.
        Raise(errors::TChunkPastEnd{Name, Id, Size, Present});
      }
      return;
    }
    if (Id == "data") DataFirst = true;
    if (Id == "fmt " && DataFirst) Raise(errors::TDataBeforeFormat{Name});
    // The head of the body, where a format or ds64 chunk keeps its fields, is there whole or
    // the chunk runs past the end; so is the rest, which a pipe reads through to count it.
    const size_t Head = static_cast<size_t>(std::min<uint64_t>(ChunkSize, TReadStream::ReadAhead));
    const size_t HeadPresent = Stream.Available(Head);
    if (HeadPresent < Head && DataFirst) break;  // no format chunk can follow
    if (HeadPresent < Head) Raise(errors::TChunkPastEnd{Name, Id, ChunkSize, HeadPresent});
    if (Id == "ds64" && Rf64 && !HaveDs64 && ChunkSize >= 24) {
      HaveDs64 = true;
      Stream.ReadUInt64();  // the RIFF size: not trusted, as above
      Ds64DataSize = Stream.ReadUInt64();
    }
    if (Id == "fmt " && !FormatAt) {
      FormatAt = At;
      Format = ReadFormatChunk(ChunkSize);
      CheckFormat(Format);
    } else if (Id == "fmt ") {
      // A repeat that says the same may stand; one that says otherwise leaves no way to know
      // which of the two the samples follow.
      const TFormatChunk Again = ReadFormatChunk(ChunkSize);
      if (!(Again.Fields == Format.Fields)) {
        Raise(errors::TFormatsDiffer{Name, *FormatAt, At, Format.Fields, Again.Fields});
      }
    }
    if (const uint64_t Present = BodyPresent(Body, ChunkSize, FileSize); Present < ChunkSize) {
      if (DataFirst) break;
      Raise(errors::TChunkPastEnd{Name, Id, ChunkSize, Present});
    }
    Stream.SetPosition(NextChunk(Body + ChunkSize, ChunkSize));
  }
  if (!FormatAt) Raise(errors::TNoFormatChunk{Name});
  Raise(errors::TNoDataChunk{Name});
}

uint64_t TWaveReader::BodyPresent(uint64_t Body, uint64_t ChunkSize, uint64_t FileSize) {
  if (Stream.Seekable()) return std::min(ChunkSize, FileSize - std::min(FileSize, Body));
  uint64_t Have = 0;
  while (Have < ChunkSize) {
    Stream.SetPosition(Body + Have);
    const size_t Got = Stream.Available(
        static_cast<size_t>(std::min<uint64_t>(ChunkSize - Have, TReadStream::ReadAhead)));
    if (Got == 0) break;
    Have += Got;
  }
  return Have;
}

// An odd body is followed by a pad byte, which is 0; a few writers leave it out, and then the
// next chunk's id begins at once, as its first byte (never 0) shows.
uint64_t TWaveReader::NextChunk(uint64_t End, uint32_t ChunkSize) {
  if ((ChunkSize & 1u) == 0) return End;
  Stream.SetPosition(End);
  uint8_t Id[4];
  if (Stream.Available(4) < 4) return End + 1;
  Stream.ReadBuffer(Id, 4);
  const bool Printable = std::all_of(Id, Id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
  return Id[0] != 0 && Printable ? End : End + 1;
}

// Whether the bytes at Body, after a data chunk's header that says 0, are samples rather than
// the header of a further chunk: four printable characters and a size that fits the file.
bool TWaveReader::SamplesFollow(uint64_t Body, uint64_t FileSize, IProgressSink* Pump) {
  const size_t Have = Stream.Available(8);
  if (Have < 8) return Have > 0;
  uint8_t Head[8];
  Stream.ReadBuffer(Head, 8);
  Stream.SetPosition(Body);
  const bool Printable =
      std::all_of(Head, Head + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
  if (!Printable) return true;
  const uint64_t Chunk = 8 + (Head[4] | Head[5] << 8 | Head[6] << 16 | uint64_t{Head[7]} << 24);
  if (Stream.Seekable()) return Body + Chunk > FileSize;
  // A pipe shows whether that chunk fits only by being read on, so it is, as far as the chunk
  // goes, into a spool: if the pipe ends first, what it holds are the samples, to be read from
  // there as a file's are; else it held a chunk, and the data is empty, as in the file.
  Spool.emplace();
  uint64_t Moved = 0;
  while (Moved < Chunk) {
    const size_t n = Spool->MoveFrom(Stream, std::min<uint64_t>(Chunk - Moved, TransferBlockBytes));
    if (n == 0) break;
    Moved += n;
    if (Pump) Pump->ProcessMessages();
  }
  if (Moved < Chunk) return true;
  Spool.reset();
  return false;
}

TWaveReader::TFormatChunk TWaveReader::ReadFormatChunk(uint32_t ChunkSize) {
  const std::string& Name = Stream.Name();
  if (ChunkSize < 16) Raise(errors::TFormatChunkTooShort{Name, ChunkSize});
  TFormatChunk Chunk;
  errors::TFormatFields& f = Chunk.Fields;
  f.Tag = Stream.ReadUInt16();
  f.Channels = Stream.ReadUInt16();
  f.SampleRate = Stream.ReadUInt32();
  Stream.ReadUInt32();  // the byte rate: derived from the others, and not trusted
  f.BlockAlign = Stream.ReadUInt16();
  f.Bits = Stream.ReadUInt16();
  if (f.Tag == ExtensibleTag) {
    if (ChunkSize < 40) Raise(errors::TExtensibleTooShort{Name, ChunkSize});
    uint8_t Extension[24];  // cbSize, valid bits, channel mask, sub-format GUID
    Stream.ReadBuffer(Extension, sizeof Extension);
    f.ValidBits = Extension[2] | Extension[3] << 8;
    const uint8_t* Guid = Extension + 8;
    Chunk.SubTag = Guid[0] | Guid[1] << 8 | Guid[2] << 16 | unsigned{Guid[3]} << 24;
    Chunk.Standard = std::equal(SubFormatTail.begin(), SubFormatTail.end(), Guid + 4);
    char Text[40];
    std::snprintf(Text, sizeof Text,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid[3],
                  Guid[2], Guid[1], Guid[0], Guid[5], Guid[4], Guid[7], Guid[6], Guid[8], Guid[9],
                  Guid[10], Guid[11], Guid[12], Guid[13], Guid[14], Guid[15]);
    f.SubFormat = Text;
  }
  return Chunk;
}

void TWaveReader::CheckFormat(const TFormatChunk& Chunk) {
  const std::string& Name = Stream.Name();
  const errors::TFormatFields& f = Chunk.Fields;
  bool Float = f.Tag == FloatTag;
  if (f.Tag == ExtensibleTag) {
    if (!Chunk.Standard || (Chunk.SubTag != PcmTag && Chunk.SubTag != FloatTag)) {
      Raise(errors::TUnsupportedSubFormat{Name, Chunk.SubTag, f.SubFormat, Chunk.Standard});
    }
    Float = Chunk.SubTag == FloatTag;
  } else if (f.Tag != PcmTag && !Float) {
    Raise(errors::TUnsupportedFormat{Name, f.Tag});
  }
  Channels = static_cast<uint16_t>(f.Channels);
  SampleRate = f.SampleRate;
  BlockAlign = static_cast<uint16_t>(f.BlockAlign);
  BitsPerSample = static_cast<uint16_t>(f.Bits);
  if (Channels == 0) Raise(errors::TNoChannels{Name});
  if (Float ? BitsPerSample != 32 && BitsPerSample != 64
            : BitsPerSample < 8 || BitsPerSample > 32) {
    Raise(errors::TUnsupportedBits{Name, BitsPerSample, Float});
  }
  if (f.ValidBits > BitsPerSample) {
    Raise(errors::TValidBitsPastContainer{Name, f.ValidBits, BitsPerSample});
  }
  const unsigned Least = TSoundFormat(Channels, SampleRate, BitsPerSample).BytesPerSample();
  const uint64_t Narrowest = uint64_t{Least} * Channels;
  if (Narrowest > 0xFFFF) {
    Raise(errors::TFrameTooWide{Name, Narrowest, Channels, BitsPerSample});
  }
  // The slot of a sample: BlockAlign / Channels bytes, at least what its bits need and at most
  // what a 32-bit integer sample takes; a floating-point sample fills its slot exactly.
  const unsigned Width = BlockAlign / Channels;
  if (BlockAlign % Channels != 0 || Width < Least || (Float ? Width != Least : Width > 4)) {
    Raise(errors::TBadBlockAlign{Name, BlockAlign, Channels, BitsPerSample, Float});
  }
  if (SampleRate == 0) Raise(errors::TZeroSampleRate{Name});
  const uint64_t Rate = uint64_t{SampleRate} * BlockAlign;
  if (Rate > 0xFFFFFFFF) Raise(errors::TByteRateTooLarge{Name, Rate});
  // A sample in a wider slot than its bits need is read as a sample of the slot's width.
  const uint16_t Bits = Width > Least ? static_cast<uint16_t>(8 * Width) : BitsPerSample;
  SoundFormat =
      TSoundFormat(Channels, SampleRate, Bits, Float ? TSampleType::Float : TSampleType::Integer);
}

void TWaveReader::ReadFrames(uint64_t First, uint64_t Count, uint8_t* Out) {
  const uint64_t Frame = SoundFormat.FrameBytes();
  ReadData(First * Frame, Count * Frame, Out);
}

uint64_t TWaveReader::ReadFramesUpTo(uint64_t First, uint64_t Count, uint8_t* Out) {
  const uint64_t Frame = SoundFormat.FrameBytes();
  if (Known) {
    const uint64_t Frames = FrameCount();
    const uint64_t n = First >= Frames ? 0 : std::min(Count, Frames - First);
    ReadFrames(First, n, Out);
    return n;
  }
  // The bytes of a partial frame at the end are read and dropped, as a file's whole frames
  // drop them.
  return ReadDataUpTo(First * Frame, Count * Frame, Out) / Frame;
}

std::vector<uint8_t> TWaveReader::Tail() {
  std::vector<uint8_t> Bytes(TailSize());
  if (!Bytes.empty()) ReadData(Size - Bytes.size(), Bytes.size(), Bytes.data());
  return Bytes;
}

void TWaveReader::ReadData(uint64_t Offset, size_t Count, uint8_t* Out) {
  Data().SetPosition(DataPos + Offset);
  Data().ReadBuffer(Out, Count);
}

size_t TWaveReader::ReadDataUpTo(uint64_t Offset, size_t Count, uint8_t* Out) {
  Data().SetPosition(DataPos + Offset);
  return Data().ReadUpTo(Out, Count);
}

size_t TWaveReader::MoveData(uint64_t Offset, size_t Count, TSpool& To) {
  Data().SetPosition(DataPos + Offset);
  return To.MoveFrom(Data(), Count);
}

void TWaveReader::ReadSound(TSoundData& Sound, IProgressSink& Gauge) {
  // Everything is read aside first, so a failure leaves Sound exactly as it was.
  TSampleBytes Data;
  if (Seekable() || Known) {
    // A pipe only claims its size: the buffer grows with what really arrives.
    if (Seekable()) Data = NewSampleBuffer(Size);
    TPagesAhead Pages(Data.data(), Data.size());
    TProgressCounter Counter(Gauge, Size);
    Counter.Loop(0, Size, 0, TransferBlockBytes, [&](uint64_t Begin, uint64_t End) {
      Pages.Reach(End);
      if (!Seekable()) Grow(Data, End);
      ReadData(Begin, End - Begin, Data.data() + Begin);
    });
  } else {
    // Up to the end of the stream, then whole frames only.
    for (;;) {
      const size_t Old = Data.size();
      Grow(Data, Old + TransferBlockBytes);
      const size_t Got = ReadDataUpTo(Old, TransferBlockBytes, Data.data() + Old);
      Data.resize(Old + Got);
      Gauge.ProcessMessages();
      if (Got < TransferBlockBytes) break;
    }
    Data.resize(WholeFrames(SoundFormat, Data.size()) * SoundFormat.FrameBytes());
  }
  Sound.Data = std::move(Data);
  Sound.Channels = SoundFormat.Channels;
  Sound.SampleRate = SoundFormat.SampleRate;
  Sound.BitsPerSample = SoundFormat.BitsPerSample;
  Sound.SampleType = SoundFormat.SampleType;
}

uint64_t TWaveReader::CopyTo(TSpool& To, IProgressSink& Progress) {
  constexpr size_t Block = size_t{1} << 20;
  if (Known) {
    TProgressCounter Counter(Progress, Size);
    Counter.Loop(0, Size, 0, Block, [&](uint64_t Begin, uint64_t End) {
      const size_t Want = static_cast<size_t>(End - Begin);
      const size_t Moved = MoveData(Begin, Want, To);
      if (Moved < Want) Raise(errors::TFileEndsEarly{Name(), DataPos + Begin + Moved});
    });
    return Size;
  }
  uint64_t Moved = 0;
  for (size_t n; (n = MoveData(Moved, Block, To)) > 0; Moved += n) Progress.ProcessMessages();
  return WholeFrames(SoundFormat, Moved) * SoundFormat.FrameBytes();
}
