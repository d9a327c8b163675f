// The file streams sound files are read and written through, and what they share: TFile's
// fixed-length text and little-endian operations for chunk ids and header fields. Errors are
// ESonoflexError values: the kind, the file and the system's reason.
//
//   ByteStream.h      a file read at any position, a pipe front to back, with read-ahead
//   ReadStream.h      a file or standard input, opened to be read
//   Spool.h           an unnamed temporary file, written and read back
//   ReplacingFile.h   a save that takes the name's place only once complete and on disk
//   StandardOutput.h  standard output, a pipe or a file
//   Descriptor.h      a descriptor that closes itself
//   System.h          the system calls under them all, which a test may replace
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wave/Descriptor.h"
#include "wave/ReadStream.h"
#include "wave/StandardOutput.h"

// A read stream that also reads chunk ids and little-endian numbers.
class TFile : public TReadStream {
 public:
  using TReadStream::TReadStream;
  explicit TFile(TReadStream&& Stream) : TReadStream(std::move(Stream)) {}

  // Reads Count bytes as a text: a chunk id.
  std::string ReadString(size_t Count);
  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  uint64_t ReadUInt64();
};

// A header made in memory, chunk ids and little-endian numbers, to be written at once.
class THeaderBytes {
 public:
  void WriteString(std::string_view Text) { Bytes.append(Text); }
  void WriteUInt16(uint16_t Value);
  void WriteUInt32(uint32_t Value);
  void WriteUInt64(uint64_t Value);
  const std::string& Get() const { return Bytes; }

 private:
  std::string Bytes;
};
