// The frames of an open WAVE file as the first link of a transform chain: read by ranges from a
// file, front to back from a pipe, or from a pipe spooled to a temporary file.
#pragma once

#include <cstdint>
#include <memory>

#include "transform/Stream.h"
#include "wave/FileUtils.h"
#include "wave/WaveReader.h"

class IProgressSink;

// The samples of Reader, whose size must be known; Reader must outlive the source. A pipe
// serves its frames front to back only: each range must start at or after the start of the
// range before it, a little behind where the furthest one ended at most, which is what every
// chain without a reverse asks.
std::unique_ptr<IFrameSource> WaveFileSource(TWaveReader& Reader);

// The samples of Reader, a pipe whose writer could not say how long it is: a source whose
// length shows at its end, served front to back as WaveFileSource serves a pipe.
std::unique_ptr<IFrameSource> WavePipeSource(TWaveReader& Reader);

// Copies the samples of Reader, a pipe, into Spool (a TFileMode::Spool stream) and says how
// many bytes there are: the data's size, or for a size the writer could not know, whole frames
// up to the end of the pipe. Memory stays at one block whatever the size.
uint64_t SpoolSamples(TWaveReader& Reader, TFileStream& Spool, IProgressSink& Progress);
// The Size spooled bytes of Format in Spool, which must outlive the source.
std::unique_ptr<IFrameSource> SpoolSource(TFileStream& Spool, TSoundFormat Format, uint64_t Size);
