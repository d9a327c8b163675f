#include "wave/WaveWriter.h"

#include <cstring>

#include "sound/Errors.h"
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
    Raise(errors::TFrameTooWide{Align, Format.Channels, Format.BitsPerSample});
  }
  const uint64_t Rate = uint64_t{Format.SampleRate} * Align;
  if (Rate > 0xFFFFFFFF) Raise(errors::TByteRateTooLarge{Rate});
  return {static_cast<uint16_t>(Align), static_cast<uint32_t>(Rate)};
}

// The header is checked before the file system is touched.
const std::string& Writable(const std::string& FileName, const TSoundFormat& Format) {
  HeaderFields(Format);
  return FileName;
}

bool AllZero(const uint8_t* Bytes, size_t Count) {
  return Count > 0 && Bytes[0] == 0 && std::memcmp(Bytes, Bytes + 1, Count - 1) == 0;
}

}  // namespace

TWaveWriter::TWaveWriter(const std::string& FileName, const TSoundFormat& Format, uint64_t DataSize,
                         TFileMode Mode)
    : Stream(Writable(FileName, Format), Mode), DataSize(DataSize) {
  const THeaderFields Fields = HeaderFields(Format);
  const bool Rf64 = DataSize > MaxPlainDataSize;
  Stream.WriteString(Rf64 ? "RF64" : "RIFF");
  Stream.WriteUInt32(Rf64 ? UnknownSize : static_cast<uint32_t>(DataSize + 36));
  Stream.WriteString("WAVE");
  if (Rf64) {
    // The 64-bit sizes go in a "ds64" chunk first; the 32-bit fields say to look there.
    Stream.WriteString("ds64");
    Stream.WriteUInt32(28);
    Stream.WriteUInt64(DataSize + 72);  // the RIFF size: everything after its own field
    Stream.WriteUInt64(DataSize);
    Stream.WriteUInt64(Fields.BlockAlign ? DataSize / Fields.BlockAlign : 0);  // frames
    Stream.WriteUInt32(0);  // no table of further sizes
  }
  Stream.WriteString("fmt ");
  Stream.WriteUInt32(16);
  Stream.WriteUInt16(PcmTag);
  Stream.WriteUInt16(Format.Channels);
  Stream.WriteUInt32(Format.SampleRate);
  Stream.WriteUInt32(Fields.ByteRate);
  Stream.WriteUInt16(Fields.BlockAlign);
  Stream.WriteUInt16(Format.BitsPerSample);
  Stream.WriteString("data");
  Stream.WriteUInt32(Rf64 ? UnknownSize : static_cast<uint32_t>(DataSize));
}

void TWaveWriter::Write(const uint8_t* Bytes, size_t Count) {
  // Long silences of a file are left as holes, which read back as zeros: a 5-fold slow-down
  // of a mostly silent recording costs neither the disk space nor the time of writing them.
  constexpr size_t Hole = 16 * 1024;
  if (Stream.Seekable() && Count >= Hole && AllZero(Bytes, Count)) {
    Stream.SetPosition(Stream.Position() + Count);
  } else {
    Stream.WriteBuffer(Bytes, Count);
  }
  Written += Count;
}

void TWaveWriter::Commit(IProgressSink& Sink) {
  // A header that promises more (or fewer) bytes than were written would be a lie on disk.
  if (Written != DataSize) {
    Raise(errors::TWrittenNotAsDeclared{Stream.Name(), DataSize, Written});
  }
  Stream.Commit(Sink);
}
