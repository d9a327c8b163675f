// Reading a sound file's bytes: a regular file at any position, or standard input, which may be
// a pipe read front to back. A read-ahead serves the many small reads of a header walk with a
// few system calls per megabyte; large reads go straight into the caller's memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wave/Descriptor.h"
#include "wave/System.h"

class TSpool;

enum class TInput {
  // An existing regular file, read only (a file on a read-only medium or share opens as well).
  File,
  // Standard input, read to its end; a pipe is read front to back only.
  StandardInput,
};

// Whether Name is standard input's own name in /dev or /proc (/dev/stdin, /dev/fd/0,
// /proc/self/fd/0), which reads as "-" does: a pipe there is no regular file to open.
bool NamesStandardInput(const std::string& Name);

class TReadStream {
 public:
  // Opens Name (for StandardInput, Name only names it in messages).
  TReadStream(const std::string& Name, TInput Input, ISystem& System = RealSystem());
  virtual ~TReadStream() = default;
  TReadStream(TReadStream&&) noexcept = default;
  TReadStream& operator=(TReadStream&&) = delete;

  void ReadBuffer(void* Buffer, size_t Count);  // exactly Count bytes
  size_t ReadUpTo(void* Buffer, size_t Count);  // fewer only at the stream's end
  // Moves up to Count bytes from Position to To at its Position, fewer only at the stream's
  // end, and says how many; from a pipe they pass without a copy through memory.
  size_t MoveTo(TSpool& To, size_t Count);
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
  // Whether this is the regular file that descriptor Other is open on too.
  bool SameFile(int Other) const;

 protected:
  // A file of the caller's own, read at any position.
  TReadStream(TDescriptor File, std::string Name, ISystem& System);
  [[noreturn]] virtual void ReadFailed(int SystemError, uint64_t At) const;
  // The read-ahead no longer holds what is there: the file was written.
  void Forget() { BufLen = 0; }

  ISystem* System;
  TDescriptor Owned;
  int Fd = -1;  // Owned's, or standard input's
  uint64_t Pos = 0;

 private:
  size_t Fill(size_t Count);
  // A large read from a pipe: what the read-ahead holds, then the pipe itself into Buffer;
  // fewer than Count only at the pipe's end.
  size_t ReadPipeDirect(uint8_t* Buffer, size_t Count);

  bool CanSeek = true;
  uint64_t Base = 0;  // standard input: where the file stood when we got it
  std::string FileName;
  std::vector<uint8_t> Buf;
  uint64_t BufStart = 0;
  size_t BufLen = 0;
  uint64_t SequentialPos = 0;  // a pipe: how far it has been read
};
