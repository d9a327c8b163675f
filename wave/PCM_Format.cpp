#include "wave/PCM_Format.h"

#include "sound/Progress.h"
#include "wave/WaveWriter.h"

namespace {

// Sample bytes move in blocks of at most this many, split further where the gauge changes.
constexpr uint64_t TransferBlock = 256 * 1024;

}  // namespace

TPCMFile TPCMFile::CreateFromFile(const std::string& FileName, IProgressSink* Pump) {
  return TPCMFile(FileName, Pump);
}

void TPCMFile::CreateFromSound(const std::string& FileName, const TSoundData& Sound,
                               IProgressSink& Gauge) {
  const uint64_t Length = Sound.Data.size();
  TWaveWriter File(FileName, Sound.Format(), Length);
  TProgressCounter Counter(Gauge, Length);
  Counter.Loop(0, Length, 0, TransferBlock, [&](uint64_t Begin, uint64_t End) {
    File.Write(Sound.Data.data() + Begin, End - Begin);
  });
  File.Commit(Gauge);
}
