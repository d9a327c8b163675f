// The file stream the WAVE files are read and written through, and TFile's fixed-length text
// operations for chunk ids. Errors are exceptions whose messages the user sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IProgressSink;

enum class TFileMode {
  // An existing file, read only (a file on a read-only medium or share opens as well).
  OpenRead,
  // A new file that takes the name's place only when Commit succeeds; until then the name
  // keeps whatever it held, and an uncommitted stream leaves nothing behind.
  CreateReplacing,
};

class TFileStream {
 public:
  TFileStream(const std::string& FileName, TFileMode Mode);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  void ReadBuffer(void* Buffer, size_t Count);         // exactly Count bytes
  void WriteBuffer(const void* Buffer, size_t Count);  // exactly Count bytes
  uint64_t Position() const { return Pos; }
  void SetPosition(uint64_t Value) { Pos = Value; }
  uint64_t Size() const;

  // Makes a CreateReplacing stream's bytes durable and puts them in place of the target. The
  // sink's pump keeps running while the disk catches up.
  void Commit(IProgressSink& Sink);

 private:
  int Fd = -1;
  uint64_t Pos = 0;
  std::string FileName;  // CreateReplacing: the name as given, for messages
  std::string Target;    // CreateReplacing: the file to be replaced (links followed)
  std::string TempName;  // CreateReplacing: the new file until Commit renames it
};

class TFile : public TFileStream {
 public:
  using TFileStream::TFileStream;

  // Reads Count bytes as a text (none for Count <= 0). Returns true.
  bool ReadString(std::string& Text, int Count);
  // Writes the first Count characters of Text.
  void WriteString(const std::string& Text, int Count);

  uint16_t ReadUInt16();
  uint32_t ReadUInt32();
  void WriteUInt16(uint16_t Value);
  void WriteUInt32(uint32_t Value);
};
