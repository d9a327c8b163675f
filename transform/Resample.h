// A sound taken to another sample rate, for a file type that lacks its own (Opus at CD rate):
// the same libsoxr engine, at its very high quality, as the speed operation's.
#pragma once

#include <cstdint>
#include <memory>

#include "sound/FrameSource.h"

// Input at Rate frames a second, band-limited both ways: round(F x Rate / input rate) frames
// (ties to even) of the input's sample type, no tail. Streams as the engine stages do.
std::unique_ptr<IFrameSource> Resampled(std::unique_ptr<IFrameSource> Input, uint32_t Rate);

// The frames a sound of F frames at From has at To: round(F x To / From), ties to even, exact.
// Raises TooManyFrames where they would not fit 64 bits with frames of FrameSize bytes.
uint64_t ResampledFrames(uint64_t F, size_t FrameSize, uint32_t From, uint32_t To);
