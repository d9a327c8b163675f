// Standard output as a sound file's destination: a pipe is written front to back; a regular
// file (not opened for appending) is written from where the shell left its position and can be
// gone back to, so a header gets its sizes there as in a file of our own.
#pragma once

#include <string>

#include "wave/OutputStream.h"

class TStandardOutput final : public TOutputStream {
 public:
  explicit TStandardOutput(const std::string& Name, ISystem& System = RealSystem());

  void WriteBuffer(const void* Buffer, size_t Count) override;
  // Nothing to put in place: the bytes are where they belong as they are written.
  void Commit(IProgressSink&) override {}
  bool SkipsReadAsZeros() const override { return false; }

 private:
  uint64_t Extent = 0;  // where standard output's own position is, from Base
};

// Whether Name is standard output under another name: /dev/stdout and its kin, or the very
// file standard output already is (a log opened by ">>", a pipe).
bool NamesStandardOutput(const std::string& Name);
