// Sound files as the window's commands use them: a file opened and read into a sound record, a
// sound record saved as a file. The formats are SoundFiles.h's to choose.
#pragma once

#include <memory>
#include <string>

#include "sound/AudioFormat.h"
#include "sound/FrameSource.h"
#include "wave/SoundFiles.h"
#include "wave/SoundReader.h"

class IProgressSink;

class TPCMFile {
 public:
  // Opens a sound file and reads its header (see OpenSoundFile). Pump, when given, keeps the
  // window live while many chunks are walked.
  static TPCMFile CreateFromFile(const std::string& FileName, IProgressSink* Pump = nullptr);

  // Loads the sample bytes and then the format into Sound; on failure Sound keeps its
  // previous data and format.
  void ReadSound(TSoundData& Sound, IProgressSink& Gauge) { Reader->ReadSound(Sound, Gauge); }

  // Writes Sound as a file named FileName, in the type its name calls for (or Options'), with
  // Options' tags and quality. The file appears, or replaces the old one, only when it is
  // complete and on disk; on failure an old file stays as it was. Says how many samples had
  // to be clipped to fit the type.
  static uint64_t CreateFromSound(const std::string& FileName, const TSoundData& Sound,
                                  IProgressSink& Gauge, const TWriteOptions& Options = {});
  // The same for the frames of Source (and its tail), at Source's format.
  static uint64_t CreateFromSource(const std::string& FileName, IFrameSource& Source,
                                   IProgressSink& Gauge, const TWriteOptions& Options = {});
  // The tags of the file read.
  TSoundTags Tags() const { return Reader->Tags(); }

 private:
  explicit TPCMFile(std::unique_ptr<ISoundReader> Reader) : Reader(std::move(Reader)) {}
  std::unique_ptr<ISoundReader> Reader;
};
