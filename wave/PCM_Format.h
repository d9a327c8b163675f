// PCM WAVE files: reading one into a sound record, and writing a sound record as one with a
// plain 44-byte header, or as RF64 when its data does not fit the 32-bit sizes.
#pragma once

#include <cstdint>
#include <string>

#include "sound/AudioFormat.h"
#include "wave/AudioFormat.h"

class IProgressSink;

class TPCMFile : public TAudioFile {
 public:
  // Opens a WAVE file (or RF64/BW64) and reads its header; a file that is not integer PCM WAVE,
  // or whose data chunk claims more bytes than the file holds, is refused here with the reason.
  // Pump, when given, keeps the window live while many chunks are walked. Mode StandardInput
  // reads standard input instead (FileName then only names it in messages).
  static TPCMFile CreateFromFile(const std::string& FileName, IProgressSink* Pump = nullptr,
                                 TFileMode Mode = TFileMode::OpenRead);

  // Writes Sound as a WAVE file named FileName. The file appears, or replaces the old one,
  // only when it is complete and on disk; on failure an old file stays as it was.
  static void CreateFromSound(const std::string& FileName, const TSoundData& Sound,
                              IProgressSink& Gauge);

  // Writing in pieces: the header of DataSize sample bytes of Format now, then the bytes in
  // order, then Finish. Mode StandardOutput writes standard output instead.
  static TPCMFile CreateForWriting(const std::string& FileName, const TSoundFormat& Format,
                                   uint64_t DataSize, TFileMode Mode = TFileMode::CreateReplacing);
  void WriteSamples(const uint8_t* Bytes, size_t Count);
  void Finish(IProgressSink& Sink);

  // Loads the sample bytes and then the format into Sound; on failure Sound keeps its
  // previous data and format.
  void ReadSound(TSoundData& Sound, IProgressSink& Gauge);

  // The format the samples are read with: a sample that sits in a wider slot than its bits
  // need (BlockAlign says so) is read as a sample of the slot's width.
  TSoundFormat SoundFormat() const;
  // Whether DataSize is the data chunk's true length; false for a stream whose writer could not
  // know it (the data then runs to the end of the stream).
  bool DataSizeKnown() const { return SizeKnown; }

  // The largest data chunk a plain WAVE file holds; larger ones are written as RF64.
  static constexpr uint64_t MaxPlainDataSize = 0xFFFFFFFFull - 36;

  std::string RiffId;
  uint32_t RiffSize = 0;
  std::string WaveId;
  std::string FmtId;
  uint32_t FmtSize = 0;
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t ByteRate = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  // The last chunk skipped between the format chunk and the data chunk (empty when none).
  std::string ExtraId;
  uint64_t ExtraPos = 0;
  uint32_t ExtraSize = 0;
  std::string DataId;
  uint64_t DataPos = 0;
  uint64_t DataSize = 0;

 private:
  TPCMFile(const std::string& FileName, IProgressSink* Pump, TFileMode Mode);
  TPCMFile(const std::string& FileName, const TSoundFormat& Format, uint64_t DataSize,
           TFileMode Mode);
  void ReadFormat(uint32_t Size);
  bool SamplesFollow(uint64_t Body, uint64_t FileSize);

  bool SizeKnown = true;
  uint64_t Ds64DataSize = 0;
  uint64_t Written = 0;
};
