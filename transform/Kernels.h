// The transforms' inner loops, one of each, shared by the whole-sound commands and the
// streaming stages. They work on whole frames, all channels of a frame together, so a sound of
// many channels costs no more per byte than a stereo one. No function checks its ranges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/AudioFormat.h"

// Swaps frame i with frame Last - i for every i in [Begin, End); Begin..End must stay in the
// first half so no frame moves twice.
void SwapMirroredFrames(uint8_t* Frames, uint64_t Last, uint64_t Begin, uint64_t End,
                        size_t FrameSize);

// Out frame f = In frame f x K, for f in [0, Count): reads (Count - 1) x K + 1 frames.
void KeepEveryKthFrame(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                       size_t FrameSize);

// For each s in [0, Count), Out frames s x K .. s x K + K - 1 lie on the straight line from In
// frame s to In frame s + 1, sample by sample, rounded to nearest with ties to even: reads
// Count + 1 frames and writes Count x K. K from 2 to 5; Format's width from 1 to 4 bytes, or a
// 32 or 64-bit float. Floats take (h - g) / K x l + g in double precision, rounded to their own
// type; the first frame of each segment is a copy of its input frame.
void InterpolateFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                       TSoundFormat Format);

// K copies of the frame at In: how the last frame of a slowed-down sound ends it.
void HoldFrame(const uint8_t* In, uint8_t* Out, unsigned K, size_t FrameSize);

// The instruction sets the kernels above come in. They give the same bytes; each call above runs
// the fastest one this processor has. Portable runs everywhere, Sse2 on every x86-64 processor
// (its speed-up is the portable one), Avx2 on x86-64 processors with AVX2 only.
enum class TKernelIsa { Portable, Sse2, Avx2 };

bool KernelIsaRuns(TKernelIsa Isa);

// The kernels above on a given instruction set, which must run here.
void KeepEveryKthFrame(TKernelIsa Isa, const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                       size_t FrameSize);
void InterpolateFrames(TKernelIsa Isa, const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                       TSoundFormat Format);

namespace NKernels {
void PortableKeepEveryKthFrame(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                               size_t FrameSize);
void PortableInterpolateFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                               TSoundFormat Format);
#if defined(__x86_64__)
void Sse2InterpolateFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                           TSoundFormat Format);
void Avx2KeepEveryKthFrame(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                           size_t FrameSize);
void Avx2InterpolateFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                           TSoundFormat Format);
// Avx2InterpolateFrames of 32 or 64-bit floats, Count and the channels not 0, K from 2 to 5.
void Avx2InterpolateFloatFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                                TSoundFormat Format);
#endif
}  // namespace NKernels
