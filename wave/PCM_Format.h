// PCM WAVE files: reading one into a sound record, and writing a sound record as one with a
// plain 44-byte header.
#pragma once

#include <cstdint>
#include <string>

#include "sound/AudioFormat.h"
#include "wave/AudioFormat.h"

class IProgressSink;

class TPCMFile : public TAudioFile {
 public:
  // Opens a WAVE file and reads its header; a file that is not integer PCM WAVE, or whose data
  // chunk claims more bytes than the file holds, is refused here with a message that says why.
  static TPCMFile CreateFromFile(const std::string& FileName);

  // Writes Sound as a WAVE file named FileName. The file appears, or replaces the old one,
  // only when it is complete and on disk; on failure an old file stays as it was.
  static void CreateFromSound(const std::string& FileName, const TSoundData& Sound,
                              IProgressSink& Gauge);

  // Loads the sample bytes and then the format into Sound; on failure Sound keeps its
  // previous data and format.
  void ReadSound(TSoundData& Sound, IProgressSink& Gauge);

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
  uint32_t DataSize = 0;

 private:
  explicit TPCMFile(const std::string& FileName);
  TPCMFile(const std::string& FileName, const TSoundData& Sound, IProgressSink& Gauge);
  void ReadFormat(uint32_t Size);
};
