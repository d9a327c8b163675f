// Where a sound file is written: a file that replaces its name only once complete
// (ReplacingFile.h), or standard output (StandardOutput.h). A writer writes front to back and
// goes back only to fill in a header's sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "wave/Descriptor.h"
#include "wave/System.h"

class IProgressSink;

enum class TOutput {
  // A new file that takes the name's place only when Commit succeeds.
  ReplaceFile,
  // Standard output, written front to back; a regular file there (not opened for appending)
  // is gone back to as a file is, from where the shell left its position.
  StandardOutput,
};

class TOutputStream {
 public:
  virtual ~TOutputStream() = default;
  TOutputStream(const TOutputStream&) = delete;
  TOutputStream& operator=(const TOutputStream&) = delete;

  virtual void WriteBuffer(const void* Buffer, size_t Count) = 0;  // exactly Count bytes
  // Makes the bytes durable and puts them in place, where the stream has a place to put them.
  // The sink's pump keeps running while the disk catches up.
  virtual void Commit(IProgressSink& Sink) = 0;
  // Whether bytes skipped by a write past them read back as zeros: a file of our own, and new.
  virtual bool SkipsReadAsZeros() const = 0;

  uint64_t Position() const { return Pos; }
  // A stream that cannot seek (a pipe) moves forward only.
  void SetPosition(uint64_t Value) { Pos = Value; }
  bool Seekable() const { return CanSeek; }
  // Whether what was written can be read back (standard output may be open for writing only).
  bool CanReadBack() const { return ReadBack; }
  // Reads back up to Count written bytes from Position, fewer only at the end.
  size_t ReadBackUpTo(void* Buffer, size_t Count);
  // The name as given, for messages.
  const std::string& Name() const { return FileName; }

 protected:
  TOutputStream(std::string Name, ISystem& System) : System(&System), FileName(std::move(Name)) {}
  // Writes Count bytes at Position, as a regular file is written.
  void WriteAt(const void* Buffer, size_t Count);
  [[noreturn]] void Unwritable(int SystemError) const;

  ISystem* System;
  int Fd = -1;
  bool CanSeek = true;
  bool ReadBack = true;
  uint64_t Pos = 0;
  uint64_t Base = 0;  // standard output: where the file stood when we got it

 private:
  std::string FileName;
};
