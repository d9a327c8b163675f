// A file with no name in $TMPDIR (else /tmp), written and then read back at any position: where
// a pipe is held that must be read out of order. It vanishes with the stream.
#pragma once

#include <cstddef>
#include <string>

#include "wave/ByteStream.h"

class TSpool : public TByteStream {
 public:
  explicit TSpool(ISystem& System = RealSystem());

  // Writes exactly Count bytes at Position.
  void WriteBuffer(const void* Buffer, size_t Count);
  // Moves up to Count bytes from From's Position to Position, fewer only at From's end, and
  // says how many; from a pipe they pass without a copy through memory.
  size_t MoveFrom(TByteStream& From, size_t Count);

 private:
  [[noreturn]] void ReadFailed(int SystemError, uint64_t At) const override;
  [[noreturn]] void WriteFailed(int SystemError) const;
};
