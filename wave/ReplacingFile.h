// A save that never leaves half a file: the new contents are written to a temporary file that
// takes the name's place only at Commit, once they are complete and on disk; until then the
// name keeps whatever it held, and an uncommitted file leaves nothing behind.
#pragma once

#include <string>

#include "wave/OutputStream.h"

// How the new contents are kept until Commit: unnamed where the file system allows it, so that
// nothing, not even a kill, can leave a name behind; else under a hidden name that INT, TERM
// and HUP remove.
enum class TTemporary { Unnamed, Named };

class TReplacingFile final : public TOutputStream {
 public:
  explicit TReplacingFile(const std::string& FileName, TTemporary Temporary = TTemporary::Unnamed,
                          ISystem& System = RealSystem());
  ~TReplacingFile() override;

  void WriteBuffer(const void* Buffer, size_t Count) override;
  // Makes the bytes durable (fsync, aside while the pump runs) and links or renames them in
  // place of the target, then makes the folder durable too.
  void Commit(IProgressSink& Sink) override;
  bool SkipsReadAsZeros() const override { return true; }
  // Whether the temporary file has no name.
  bool Unnamed() const { return TempName.empty(); }

 private:
  TDescriptor Owned;
  TDescriptor Folder;  // the target's folder
  bool Existed = false;
  std::string Target;        // the file to be replaced (links followed)
  std::string TempName;      // without an unnamed file: the hidden name
  uint64_t WrittenBack = 0;  // up to where the disk was told to start
};
