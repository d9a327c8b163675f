// The frames of an open WAVE file as the first link of a transform chain: read by ranges from a
// file, front to back from a pipe, or from a pipe spooled to a temporary file.
#pragma once

#include <cstdint>
#include <memory>

#include "transform/Stream.h"
#include "wave/PCM_Format.h"

// The DataSize bytes from DataPos of Stream, as frames of Format. Stream must outlive the
// source. One that cannot seek (a pipe) serves its frames front to back only: each range must
// start at or after the start of the range before it, which is what every chain without a
// reverse asks.
std::unique_ptr<IFrameSource> WaveFileSource(TFileStream& Stream, TSoundFormat Format,
                                             uint64_t DataPos, uint64_t DataSize);
// The data chunk of File, whose size must be known.
std::unique_ptr<IFrameSource> WaveFileSource(TPCMFile& File);

// Copies the sample bytes of File, a pipe, into Spool (a TFileMode::Spool stream) and says how
// many there are: the data chunk's size, or for a size the writer could not know, whole frames
// up to the end of the pipe. Memory stays at one block whatever the size.
uint64_t SpoolSamples(TPCMFile& File, TFileStream& Spool, IProgressSink& Progress);
