// The frames of a sound file as the first link of a transform chain: read by ranges from a file,
// front to back from a pipe, or from a pipe spooled to a temporary file.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/AudioFormat.h"
#include "sound/FrameSource.h"
#include "sound/Progress.h"
#include "wave/SoundReader.h"
#include "wave/Spool.h"

// The frames of Reader, which must outlive the source. A reader without random access serves
// its frames front to back only: each range must start at or after the start of the range
// before it, a little behind where the furthest one ended at most, which is what every chain
// without a reverse asks. A reader whose length is not known gives a source whose length
// shows at its end.
std::unique_ptr<IFrameSource> ReaderSource(ISoundReader& Reader);

// The Size spooled bytes of Format in Spool (what ISoundReader::CopyTo put there), which must
// outlive the source.
std::unique_ptr<IFrameSource> SpoolSource(TSpool& Spool, TSoundFormat Format, uint64_t Size);

// Input read once front to back into a spool of its own and served from there at any position:
// for a stage that reads out of order over one that cannot go back cheaply. The gauge of
// Progress moves with the frames read.
std::unique_ptr<IFrameSource> Spooled(std::unique_ptr<IFrameSource> Input, IProgressSink& Progress);
