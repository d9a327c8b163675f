/*
 * Saves and loads whole sounds through SoundFiles. Loading opens the file with OpenSoundFile. Each
 * saver creates a replacing file with CreateSoundFile, writes it in blocks under a progress
 * counter, and then commits it. The count returned is the samples the writer clipped, plus, for a
 * source, those the source clipped.
 */
#include "wave/PCM_Format.h"

#include <algorithm>
#include <vector>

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

uint64_t TPCMFile::CreateFromSource(const std::string& FileName, IFrameSource& Source,
                                    IProgressSink& Gauge, const TWriteOptions& Options) {
  const uint64_t Frames = Source.FrameCount(), Size = Source.FrameSize();
  const auto File =
      CreateSoundFile(FileName, Source.Format(), Frames * Size, TOutput::ReplaceFile, Options);
  // Whole frames per block, at least one, so a frame wider than TransferBlockBytes still moves;
  // for example, with 4096-byte blocks and 6-byte frames, each block holds 682 frames.
  const uint64_t Block = std::max<uint64_t>(1, TransferBlockBytes / Size);
  std::vector<uint8_t> Buffer(Block * Size);
  TProgressCounter Counter(Gauge, Frames);
  Counter.Loop(0, Frames, 0, Block, [&](uint64_t Begin, uint64_t End) {
    Source.Read(Begin, End - Begin, Buffer.data());
    File->Write(Buffer.data(), (End - Begin) * Size);
  });
  const std::vector<uint8_t> Tail = Source.Tail();
  File->Write(Tail.data(), Tail.size());
  File->Commit(Gauge);
  return File->Clipped() + Source.Clipped();
}
