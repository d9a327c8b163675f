// Reading a PCM WAVE file (or RF64/BW64): the header is parsed once, when it opens, and then
// only its samples are served, by frames or whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/AudioFormat.h"
#include "sound/Errors.h"
#include "wave/FileUtils.h"
#include "wave/SoundReader.h"
#include "wave/Spool.h"

class IProgressSink;

class TWaveReader final : public ISoundReader {
 public:
  // Reads the header from the start of Stream; a file that is not integer PCM or IEEE float
  // WAVE, or whose data chunk claims more bytes than the file holds, is refused here with the
  // reason. Pump, when given, keeps the window live while many chunks are walked.
  explicit TWaveReader(TReadStream&& Stream, IProgressSink* Pump = nullptr);
  // The same for the file FileName, or standard input (FileName then only names it).
  explicit TWaveReader(const std::string& FileName, TInput Input = TInput::File,
                       IProgressSink* Pump = nullptr)
      : TWaveReader(TReadStream(FileName, Input), Pump) {}

  // The format the samples are read with: a sample that sits in a wider slot than its bits
  // need (BlockAlign says so) is read as a sample of the slot's width.
  TSoundFormat Format() const override { return SoundFormat; }
  // The data's length in bytes; 0 while SizeKnown() is false.
  uint64_t DataSize() const { return Size; }
  // False for a pipe whose writer could not know the size: the data runs to its end.
  bool SizeKnown() const { return Known; }
  bool LengthKnown() const override { return Known; }
  uint64_t FrameCount() const override { return Known ? WholeFrames(SoundFormat, Size) : 0; }
  std::vector<uint8_t> Tail() override;
  size_t TailSize() const override {
    return Known ? static_cast<size_t>(Size - FrameCount() * SoundFormat.FrameBytes()) : 0;
  }
  // A file is read at any position, and so is a pipe that had to be spooled to tell where its
  // data ends; any other pipe front to back only.
  bool Seekable() const { return Spool || Stream.Seekable(); }
  bool RandomAccess() const override { return Seekable(); }
  const std::string& Name() const override { return Stream.Name(); }
  bool SameFile(int Fd) const override { return Stream.SameFile(Fd); }
  // Where the data's first byte stands in the file: data offsets plus this count from the
  // file's start.
  uint64_t DataStart() const { return DataPos; }

  void ReadFrames(uint64_t First, uint64_t Count, uint8_t* Out) override;
  uint64_t ReadFramesUpTo(uint64_t First, uint64_t Count, uint8_t* Out) override;
  // Count bytes of the data from Offset on; ReadDataUpTo gives fewer only at the stream's end.
  void ReadData(uint64_t Offset, size_t Count, uint8_t* Out);
  size_t ReadDataUpTo(uint64_t Offset, size_t Count, uint8_t* Out);
  // Moves up to Count bytes of the data from Offset on to To, fewer only at the stream's end.
  size_t MoveData(uint64_t Offset, size_t Count, TSpool& To);

  void ReadSound(TSoundData& Sound, IProgressSink& Gauge) override;
  // The data chunk's bytes pass to the spool as they are, from a pipe without a copy.
  uint64_t CopyTo(TSpool& To, IProgressSink& Progress) override;

 private:
  TByteStream& Data() { return Spool ? static_cast<TByteStream&>(*Spool) : Stream; }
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
  std::optional<TSpool> Spool;  // a pipe's data, where it had to be read on to be told
  // What the format chunk says, for the checks; the sound's format is derived from it.
  uint16_t Channels = 0, BlockAlign = 0, BitsPerSample = 0;
  uint32_t SampleRate = 0;
  TSoundFormat SoundFormat;
  uint64_t DataPos = 0;
  uint64_t Size = 0;
  bool Known = true;
};
