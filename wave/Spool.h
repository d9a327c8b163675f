// A file with no name in $TMPDIR (else /tmp), written and then read back at any position: where
// a pipe is held that must be read out of order. It vanishes with the stream.
#pragma once

#include <cstddef>
#include <string>

#include "wave/ReadStream.h"

class TSpool : public TReadStream {
 public:
  explicit TSpool(ISystem& System = RealSystem());

  // Writes exactly Count bytes at Position.
  void WriteBuffer(const void* Buffer, size_t Count);

 private:
  friend class TReadStream;  // a pipe's bytes are spliced in at Position
  [[noreturn]] void ReadFailed(int SystemError, uint64_t At) const override;
  [[noreturn]] void WriteFailed(int SystemError) const;
};
