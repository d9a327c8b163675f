// The frames of an open WAVE file as the first link of a transform chain: read by ranges from a
// file, or front to back from a pipe.
#pragma once

#include <memory>

#include "transform/Stream.h"
#include "wave/PCM_Format.h"

// File must be open with its header read, and outlive the source. A file that cannot seek (a
// pipe) serves its frames front to back only: each range must start at or after the start of
// the range before it, which is what every chain without a reverse asks. The file's data size
// must be known.
std::unique_ptr<IFrameSource> WaveFileSource(TPCMFile& File);
