// A file's bytes read at any position, or a pipe's read front to back. A read-ahead serves the
// many small reads of a header walk with a few system calls per megabyte; large reads go
// straight into the caller's memory. What opens the descriptor, and what else is done with it,
// belongs to the streams built on this one (ReadStream.h, Spool.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "wave/Descriptor.h"
#include "wave/System.h"

class TByteStream {
 public:
  virtual ~TByteStream() = default;
  TByteStream(TByteStream&&) noexcept = default;
  TByteStream& operator=(TByteStream&&) = delete;

  void ReadBuffer(void* Buffer, size_t Count);  // exactly Count bytes
  size_t ReadUpTo(void* Buffer, size_t Count);  // fewer only at the stream's end
  uint64_t Position() const { return Pos; }
  // A stream that cannot seek (a pipe) moves forward only.
  void SetPosition(uint64_t Value) { Pos = Value; }
  // The file's length; for a stream that cannot seek, the largest possible.
  uint64_t Size() const;
  bool Seekable() const { return CanSeek; }
  // How many of the next Count bytes (at most a buffer's worth) can be read from Position.
  size_t Available(size_t Count);
  bool CanRead(size_t Count) { return Available(Count) >= std::min(Count, ReadAhead); }
  static constexpr size_t ReadAhead = 64 * 1024;
  // The name as given, for messages.
  const std::string& Name() const { return FileName; }

  // What the read-ahead holds from Position, up to Count bytes; Position moves past them.
  std::span<const uint8_t> TakeHeld(size_t Count);
  // Whether this is a pipe read up to Position, with nothing held: its next bytes can be
  // spliced.
  bool AtPipeFront() const { return !CanSeek && Pos == SequentialPos; }
  // From a pipe at its front: splice(2) up to Count bytes into descriptor To at At, without a
  // copy through memory, and move Position and At past them. Says how many (0 at the pipe's
  // end), or the system's error; EINVAL and ENOSYS mean the bytes are to be copied by hand.
  struct TSpliced {
    size_t Bytes;
    int Error;
  };
  TSpliced SpliceTo(int To, uint64_t& At, size_t Count);

 protected:
  TByteStream(std::string Name, ISystem& System) : System(&System), FileName(std::move(Name)) {}
  // A file of the caller's own, read at any position.
  TByteStream(TDescriptor File, std::string Name, ISystem& System);
  [[noreturn]] virtual void ReadFailed(int SystemError, uint64_t At) const;
  // The read-ahead no longer holds what is there: the file was written.
  void Forget() { BufLen = 0; }

  ISystem* System;
  TDescriptor Owned;
  int Fd = -1;  // Owned's, or standard input's
  uint64_t Pos = 0;
  bool CanSeek = true;
  uint64_t Base = 0;  // standard input: where the file stood when we got it

 private:
  size_t Fill(size_t Count);
  // A large read from a pipe: what the read-ahead holds, then the pipe itself into Buffer;
  // fewer than Count only at the pipe's end.
  size_t ReadPipeDirect(uint8_t* Buffer, size_t Count);

  std::string FileName;
  std::vector<uint8_t> Buf;
  uint64_t BufStart = 0;
  size_t BufLen = 0;
  uint64_t SequentialPos = 0;  // a pipe: how far it has been read
};
