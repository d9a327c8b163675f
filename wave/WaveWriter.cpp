#include "wave/WaveWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sound/Errors.h"
#include "wave/FileUtils.h"
#include "wave/OpenOutput.h"
#include "wave/WaveLayout.h"

using namespace wave_layout;

namespace {

// The header fields a sound's format gives, refused where a field cannot hold them truly.
struct THeaderFields {
  uint16_t BlockAlign;
  uint32_t ByteRate;
};

THeaderFields HeaderFields(const TSoundFormat& Format) {
  const uint64_t Align = Format.FrameBytes();
  if (Align > 0xFFFF) {
    Raise(errors::TFrameTooWide{{}, Align, Format.Channels, Format.BitsPerSample});
  }
  const uint64_t Rate = uint64_t{Format.SampleRate} * Align;
  if (Rate > 0xFFFFFFFF) Raise(errors::TByteRateTooLarge{{}, Rate});
  return {static_cast<uint16_t>(Align), static_cast<uint32_t>(Rate)};
}

// The header is checked before the file system is touched.
std::unique_ptr<TOutputStream> Writable(const std::string& FileName, const TSoundFormat& Format,
                                        TOutput Output) {
  HeaderFields(Format);
  return OpenOutput(FileName, Output);
}

bool AllZero(const uint8_t* Bytes, size_t Count) {
  return Count > 0 && Bytes[0] == 0 && std::memcmp(Bytes, Bytes + 1, Count - 1) == 0;
}

}  // namespace

void TWaveWriter::CheckFormat(const TSoundFormat& Format) {
  HeaderFields(Format);
}

TWaveWriter::TWaveWriter(std::unique_ptr<TOutputStream> Output, const TSoundFormat& Format,
                         std::optional<uint64_t> Size)
    : Stream(std::move(Output)),
      Layout(Format),
      SizeKnown(Size.has_value()),
      DataSize(Size.value_or(0)) {
  // Where the size is not known, a plain header that says "unknown" until Commit patches in
  // the sizes, the layout a known size of up to 4 GiB gets, so the bytes are those of a file
  // read with its size; a pipe's keep saying "unknown".
  WriteHeader(DataSize, DataSize > MaxPlain());
}

TWaveWriter::TWaveWriter(const std::string& FileName, const TSoundFormat& Format,
                         std::optional<uint64_t> Size, TOutput Output)
    : TWaveWriter(Writable(FileName, Format, Output), Format, Size) {}

uint64_t TWaveWriter::HeaderBytes(bool Rf64) const {
  // RIFF and WAVE, "fmt " of 16 bytes (18 with cbSize for floats), a float's "fact", "data".
  const uint64_t Plain = Layout.IsFloat() ? 58 : 44;
  return Rf64 ? Plain + Ds64Bytes : Plain;
}

void TWaveWriter::WriteHeader(uint64_t Size, bool Rf64) {
  const THeaderFields Fields = HeaderFields(Layout);
  const bool Unknown = !SizeKnown;
  const bool Float = Layout.IsFloat();
  const uint64_t Frames = Fields.BlockAlign ? Size / Fields.BlockAlign : 0;
  // The RIFF size counts the pad byte that follows odd data; the data's size does not.
  const uint64_t Pad = Size & 1;
  const uint64_t RiffSize = HeaderBytes(false) - 8 + Size + Pad;
  THeaderBytes Head;
  Head.WriteString(Rf64 ? "RF64" : "RIFF");
  Head.WriteUInt32(Rf64 || Unknown ? UnknownSize : static_cast<uint32_t>(RiffSize));
  Head.WriteString("WAVE");
  if (Rf64) {
    // The 64-bit sizes go in a "ds64" chunk first; the 32-bit fields say to look there.
    Head.WriteString("ds64");
    Head.WriteUInt32(28);
    Head.WriteUInt64(RiffSize + Ds64Bytes);  // the RIFF size: everything after its own field
    Head.WriteUInt64(Size);
    Head.WriteUInt64(Frames);
    Head.WriteUInt32(0);  // no table of further sizes
  }
  Head.WriteString("fmt ");
  // Floats are not PCM: their format chunk carries cbSize (no extra bytes), and a "fact"
  // chunk with the frames follows it.
  Head.WriteUInt32(Float ? 18 : 16);
  Head.WriteUInt16(Float ? FloatTag : PcmTag);
  Head.WriteUInt16(Layout.Channels);
  Head.WriteUInt32(Layout.SampleRate);
  Head.WriteUInt32(Fields.ByteRate);
  Head.WriteUInt16(Fields.BlockAlign);
  Head.WriteUInt16(Layout.BitsPerSample);
  if (Float) {
    Head.WriteUInt16(0);
    Head.WriteString("fact");
    Head.WriteUInt32(4);
    Head.WriteUInt32(Rf64 || Unknown || Frames > 0xFFFFFFFF ? UnknownSize
                                                            : static_cast<uint32_t>(Frames));
  }
  Head.WriteString("data");
  Head.WriteUInt32(Rf64 || Unknown ? UnknownSize : static_cast<uint32_t>(Size));
  Stream->SetPosition(0);
  Stream->WriteBuffer(Head.Get().data(), Head.Get().size());
}

void TWaveWriter::MakeRoomForDs64() {
  // From the end backwards, so that no byte is overwritten before it has moved. Rare: only
  // data of more than 4 GiB whose size was not known up front pays for it.
  const uint64_t Header = HeaderBytes(false);
  constexpr uint64_t Block = uint64_t{1} << 20;
  std::vector<uint8_t> Buffer(Block);
  for (uint64_t End = Written; End > 0;) {
    const uint64_t n = std::min(Block, End), Begin = End - n;
    // A silence left as a hole at the end reads short: it is zeros.
    Stream->SetPosition(Header + Begin);
    const size_t Got = Stream->ReadBackUpTo(Buffer.data(), n);
    std::fill(Buffer.begin() + static_cast<ptrdiff_t>(Got),
              Buffer.begin() + static_cast<ptrdiff_t>(n), 0);
    Stream->SetPosition(Header + Ds64Bytes + Begin);
    Stream->WriteBuffer(Buffer.data(), n);
    End = Begin;
  }
}

void TWaveWriter::Write(const uint8_t* Bytes, size_t Count) {
  // Long silences of a file are left as holes, which read back as zeros: a 5-fold slow-down
  // of a mostly silent recording costs neither the disk space nor the time of writing them.
  constexpr size_t Hole = 16 * 1024;
  if (Stream->SkipsReadAsZeros() && Count >= Hole && AllZero(Bytes, Count)) {
    Stream->SetPosition(Stream->Position() + Count);
  } else {
    Stream->WriteBuffer(Bytes, Count);
  }
  Written += Count;
}

void TWaveWriter::Commit(IProgressSink& Sink) {
  if (!SizeKnown) {
    DataSize = Written;
    const bool Rf64 = Written > MaxPlain();
    // Standard output open for writing only cannot move its data up for a ds64 chunk: then,
    // as on a pipe, the header keeps saying "to the end".
    if (Stream->Seekable() && (!Rf64 || Stream->CanReadBack())) {
      if (Rf64) MakeRoomForDs64();
      SizeKnown = true;
      WriteHeader(Written, Rf64);
      // Back at the end, which a silence left as a hole there may not have reached yet.
      Stream->SetPosition(HeaderBytes(Rf64) + Written);
    }
  }
  // A header that promises more (or fewer) bytes than were written would be a lie on disk.
  if (Written != DataSize) {
    Raise(errors::TWrittenNotAsDeclared{Stream->Name(), DataSize, Written});
  }
  // Odd data is followed by a pad byte, as RIFF chunks are, where the header gives its size;
  // a stream of unknown size runs to its end, and a reader would take the pad for a sample.
  if (Written % 2 == 1 && (SizeKnown || Stream->Seekable())) {
    const uint8_t Pad = 0;
    Stream->WriteBuffer(&Pad, 1);
  }
  Stream->Commit(Sink);
}
