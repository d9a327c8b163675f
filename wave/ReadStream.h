// Reading a sound file's bytes: a regular file at any position, or standard input, which may be
// a pipe read front to back.
#pragma once

#include <string>

#include "wave/ByteStream.h"

enum class TInput {
  // An existing regular file, read only (a file on a read-only medium or share opens as well).
  File,
  // Standard input, read to its end; a pipe is read front to back only.
  StandardInput,
};

// Whether Name is standard input's own name in /dev or /proc (/dev/stdin, /dev/fd/0,
// /proc/self/fd/0), which reads as "-" does: a pipe there is no regular file to open.
bool NamesStandardInput(const std::string& Name);

class TReadStream : public TByteStream {
 public:
  // Opens Name (for StandardInput, Name only names it in messages).
  TReadStream(const std::string& Name, TInput Input, ISystem& System = RealSystem());
  TReadStream(TReadStream&&) noexcept = default;

  // Whether this is the regular file that descriptor Other is open on too.
  bool SameFile(int Other) const;
};
