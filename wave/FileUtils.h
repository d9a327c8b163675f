// The file stream the WAVE files are read and written through, and TFile's fixed-length text
// operations for chunk ids. Errors are ESonoflexError values: the kind, the file and the
// system's reason.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IProgressSink;

// A file descriptor that closes itself, so that no path out of a constructor or a failed save
// can leave one open.
class TDescriptor {
 public:
  TDescriptor() = default;
  explicit TDescriptor(int Fd) : Fd(Fd) {}
  ~TDescriptor() { Reset(); }
  TDescriptor(TDescriptor&& Other) noexcept : Fd(std::exchange(Other.Fd, -1)) {}
  TDescriptor& operator=(TDescriptor&& Other) noexcept {
    if (this != &Other) Reset(std::exchange(Other.Fd, -1));
    return *this;
  }

  int Get() const { return Fd; }
  explicit operator bool() const { return Fd >= 0; }
  // Closes it now and says how that went: 0, or the system's error code.
  int Close();
  void Reset(int New = -1);

 private:
  int Fd = -1;
};

// Whether Name is standard output under another name: /dev/stdout and its kin, or the very
// file standard output already is (a log opened by ">>", a pipe).
bool NamesStandardOutput(const std::string& Name);

enum class TFileMode {
  // An existing regular file, read only (a file on a read-only medium or share opens as well).
  OpenRead,
  // A new file that takes the name's place only when Commit succeeds; until then the name
  // keeps whatever it held, and an uncommitted stream leaves nothing behind.
  CreateReplacing,
  // Standard input, read to its end; a pipe is read front to back only.
  StandardInput,
  // Standard output, written front to back; a regular file there (not opened for appending)
  // is gone back to as a file is, from where the shell left its position.
  StandardOutput,
  // A file with no name in $TMPDIR (else /tmp), written and then read back at any position:
  // where a pipe is held that must be read out of order. It vanishes with the stream.
  Spool,
};

// How CreateReplacing keeps the new contents until Commit: unnamed where the file system allows
// it, so that nothing, not even a kill, can leave a name behind; else under a hidden name that
// INT, TERM and HUP remove.
enum class TTemporary { Unnamed, Named };

class TFileStream {
 public:
  TFileStream(const std::string& FileName, TFileMode Mode,
              TTemporary Temporary = TTemporary::Unnamed);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  void ReadBuffer(void* Buffer, size_t Count);  // exactly Count bytes
  size_t ReadUpTo(void* Buffer, size_t Count);  // fewer only at the stream's end
  // Moves up to Count bytes from Position to To at its Position, fewer only at the stream's
  // end, and says how many; from a pipe into a file they pass without a copy through memory.
  size_t MoveTo(TFileStream& To, size_t Count);
  void WriteBuffer(const void* Buffer, size_t Count);  // exactly Count bytes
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
  // Whether bytes skipped by a write past them read back as zeros: a file of our own, and new.
  bool SkipsReadAsZeros() const { return Mode == TFileMode::CreateReplacing; }
  // Whether what was written can be read back (standard output may be open for writing only).
  bool CanReadBack() const { return ReadBack; }
  // Whether this is the regular file that descriptor Other is open on too.
  bool SameFile(int Other) const;
  // Whether the temporary file of a CreateReplacing stream has no name.
  bool Unnamed() const { return TempName.empty() && Mode == TFileMode::CreateReplacing; }

  // Makes a CreateReplacing stream's bytes durable and puts them in place of the target. The
  // sink's pump keeps running while the disk catches up.
  void Commit(IProgressSink& Sink);

 private:
  size_t Fill(size_t Count);
  [[noreturn]] void ReadFailed(int SystemError, uint64_t At) const;
  [[noreturn]] void Unwritable(int SystemError) const;

  void OpenSpool();

  TFileMode Mode;
  TDescriptor Owned;
  int Fd = -1;         // Owned's, or standard input's or output's
  TDescriptor Folder;  // CreateReplacing: the target's folder
  bool CanSeek = true;
  bool Existed = false;
  bool ReadBack = true;
  uint64_t Pos = 0;
  uint64_t Base = 0;    // standard input or output: where the file stood when we got it
  uint64_t Extent = 0;  // standard output: where its own position is, from Base
  std::string FileName;
  std::string Target;    // CreateReplacing: the file to be replaced (links followed)
  std::string TempName;  // CreateReplacing without an unnamed file: the hidden name
  // Read-ahead, so that walking many small chunks costs a few system calls per megabyte.
  std::vector<uint8_t> Buf;
  uint64_t BufStart = 0;
  size_t BufLen = 0;
  uint64_t SequentialPos = 0;  // a pipe: how far it has been read
  uint64_t WrittenBack = 0;    // CreateReplacing: up to where the disk was told to start
};

class TFile : public TFileStream {
 public:
  using TFileStream::TFileStream;

  // Reads Count bytes as a text: a chunk id.
  std::string ReadString(size_t Count);
  void WriteString(std::string_view Text);

  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  uint64_t ReadUInt64();
  void WriteUInt16(uint16_t Value);
  void WriteUInt32(uint32_t Value);
  void WriteUInt64(uint64_t Value);
};
