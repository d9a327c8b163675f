#include "wave/PCM_Format.h"

#include "sound/Progress.h"
#include "sound/Transfer.h"
#include "wave/SoundFiles.h"

TPCMFile TPCMFile::CreateFromFile(const std::string& FileName, IProgressSink* Pump) {
  return TPCMFile(OpenSoundFile(FileName, TInput::File, Pump));
}

uint64_t TPCMFile::CreateFromSound(const std::string& FileName, const TSoundData& Sound,
                                   IProgressSink& Gauge, const TWriteOptions& Options) {
  const uint64_t Length = Sound.Data.size();
  const auto File =
      CreateSoundFile(FileName, Sound.Format(), Length, TOutput::ReplaceFile, Options);
  TProgressCounter Counter(Gauge, Length);
  Counter.Loop(0, Length, 0, TransferBlockBytes, [&](uint64_t Begin, uint64_t End) {
    File->Write(Sound.Data.data() + Begin, End - Begin);
  });
  File->Commit(Gauge);
  return File->Clipped();
}
