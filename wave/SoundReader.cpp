/*
 * Gives every reader a default CopyTo that copies the sound into a spool one block of whole frames
 * at a time, then adds its tail.
 */
#include "wave/SoundReader.h"

#include <algorithm>
#include <memory>

#include "sound/Progress.h"
#include "sound/Transfer.h"
#include "wave/Spool.h"

uint64_t ISoundReader::CopyTo(TSpool& Spool, IProgressSink& Progress) {
  const size_t Frame = Format().FrameBytes();
  const uint64_t Block = std::max<uint64_t>(1, TransferBlockBytes / Frame);
  const auto Buffer = std::make_unique_for_overwrite<uint8_t[]>(Block * Frame);
  uint64_t Frames = 0;
  for (uint64_t n; (n = ReadFramesUpTo(Frames, Block, Buffer.get())) > 0; Frames += n) {
    Spool.WriteBuffer(Buffer.get(), n * Frame);
    Progress.ProcessMessages();
    // A short read is the sound's end; break skips the loop's own increment, so n is counted here.
    if (n < Block) {
      Frames += n;
      break;
    }
  }
  const std::vector<uint8_t> Last = Tail();
  Spool.WriteBuffer(Last.data(), Last.size());
  return Frames * Frame + Last.size();
}
