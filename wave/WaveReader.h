// Reading a PCM WAVE file (or RF64/BW64): the header is parsed once, when it opens, and then
// only its samples are served, by frames or whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "sound/AudioFormat.h"
#include "sound/Errors.h"
#include "wave/FileUtils.h"

class IProgressSink;

class TWaveReader {
 public:
  // Opens FileName (Mode StandardInput: standard input, FileName only names it in messages)
  // and reads its header; a file that is not integer PCM WAVE, or whose data chunk claims more
  // bytes than the file holds, is refused here with the reason. Pump, when given, keeps the
  // window live while many chunks are walked.
  explicit TWaveReader(const std::string& FileName, TFileMode Mode = TFileMode::OpenRead,
                       IProgressSink* Pump = nullptr);

  // The format the samples are read with: a sample that sits in a wider slot than its bits
  // need (BlockAlign says so) is read as a sample of the slot's width.
  TSoundFormat Format() const { return SoundFormat; }
  // The data's length in bytes; 0 while SizeKnown() is false.
  uint64_t DataSize() const { return Size; }
  // False for a pipe whose writer could not know the size: the data runs to its end.
  bool SizeKnown() const { return Known; }
  // A file is read at any position, and so is a pipe that had to be spooled to tell where its
  // data ends; any other pipe front to back only.
  bool Seekable() const { return Spool || Stream.Seekable(); }
  const std::string& Name() const { return Stream.Name(); }
  // Whether the input is the regular file that descriptor Fd is open on too.
  bool SameFile(int Fd) const { return Stream.SameFile(Fd); }
  // Where the data's first byte stands in the file: data offsets plus this count from the
  // file's start.
  uint64_t DataStart() const { return DataPos; }

  // Frames [First, First + Count) of the data into Out.
  void ReadFrames(uint64_t First, uint64_t Count, uint8_t* Out);
  // Count bytes of the data from Offset on; ReadDataUpTo gives fewer only at the stream's end.
  void ReadData(uint64_t Offset, size_t Count, uint8_t* Out);
  size_t ReadDataUpTo(uint64_t Offset, size_t Count, uint8_t* Out);
  // Moves up to Count bytes of the data from Offset on to To, fewer only at the stream's end.
  size_t MoveData(uint64_t Offset, size_t Count, TFileStream& To);

  // The whole data, with the gauge showing how far it got; on failure Sound is untouched.
  void ReadSound(TSoundData& Sound, IProgressSink& Gauge);

 private:
  TFileStream& Data() { return Spool ? *Spool : Stream; }
  struct TFormatChunk {
    errors::TFormatFields Fields;
    unsigned SubTag = 0;    // WAVE_FORMAT_EXTENSIBLE: the tag in the sub-format's GUID,
    bool Standard = false;  // which is a format tag when the GUID is a standard one
  };
  TFormatChunk ReadFormatChunk(uint32_t ChunkSize);
  void CheckFormat(const TFormatChunk& Chunk);
  // How many of a chunk's ChunkSize body bytes from Body the stream holds; a pipe's are read
  // through to count them.
  uint64_t BodyPresent(uint64_t Body, uint64_t ChunkSize, uint64_t FileSize);
  // Where the chunk after a body that ends at End begins.
  uint64_t NextChunk(uint64_t End, uint32_t ChunkSize);
  bool SamplesFollow(uint64_t Body, uint64_t FileSize, IProgressSink* Pump);

  TFile Stream;
  std::optional<TFileStream> Spool;  // a pipe's data, where it had to be read on to be told
  // What the format chunk says, for the checks; the sound's format is derived from it.
  uint16_t Channels = 0, BlockAlign = 0, BitsPerSample = 0;
  uint32_t SampleRate = 0;
  TSoundFormat SoundFormat;
  uint64_t DataPos = 0;
  uint64_t Size = 0;
  bool Known = true;
};
