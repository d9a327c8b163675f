// The stage of an operation done by a library that computes in floating point (a resampler, a
// time stretcher): the input is converted, fed to the library in blocks of a fixed size and its
// output converted back, trimmed or padded to the length the operation promises. The blocks do
// not depend on how the stage is read, so a file, a pipe and the window give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sound/FrameSource.h"
#include "sound/Progress.h"

// A library's stream of interleaved frames, made for one pass over a sound.
class IFloatEngine {
 public:
  virtual ~IFloatEngine() = default;
  // Takes Frames frames of In and appends what it gives to Out.
  virtual void Process(const float* In, size_t Frames, std::vector<float>& Out) = 0;
  // The input has ended: appends what is left, until Total frames have been given in all where
  // the library has them.
  virtual void Finish(uint64_t Total, std::vector<float>& Out) = 0;
};

struct TEngineRule {
  // The frames the stage makes of F input frames.
  std::function<uint64_t(uint64_t F)> Frames;
  // A new engine for a pass from the start, for sounds of the format given.
  std::function<std::unique_ptr<IFloatEngine>(const TSoundFormat&)> Make;
  // The memory an engine for the format holds, where it grows with the channels beyond what
  // our own blocks take: the stage refuses a format it does not fit before anything starts.
  std::function<uint64_t(const TSoundFormat&)> Memory = {};
};

// The frames of the blocks a stage feeds its engine and the engines their libraries, for a
// format of that many channels: 4096 up to 64 channels, fewer beyond, so that a block of
// floats stays within EngineBlockBytes however many channels there are. Fixed for a format,
// whatever reads the stage, so the bytes stay the same.
inline constexpr size_t EngineBlockBytes = size_t{1} << 20;
size_t EngineBlockFrames(unsigned Channels, size_t Least = 1);

// The stage (refusing with OutOfMemory, both figures, a format whose engine does not fit the
// memory there is). Read front to back it makes each frame once; a read before the last one made
// starts the pass again from the start, so it says it has no random access, and a reverse
// after it reads it from a spool.
std::unique_ptr<IFrameSource> EngineStage(std::unique_ptr<IFrameSource> Input, TEngineRule Rule);

// The whole-sound form over that stage, with the gauge moving as its output is made.
TSoundData EngineBuild(const TSoundData& Sound, TEngineRule Rule, IProgressSink& Progress,
                       uint64_t Room);

// round(F / K) (ties to even): the length of a sound K times faster. Raises TooManyFrames when
// its frames of FrameSize bytes would not fit 64 bits.
uint64_t ScaledFrames(uint64_t F, size_t FrameSize, double K);
