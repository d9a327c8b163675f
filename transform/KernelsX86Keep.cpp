// The speed-up kernel in AVX2, for x86-64 processors that have it (see KernelsX86.cpp): the
// same bytes as the portable kernel, moved in vectors.
#include "transform/Kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

// Everything below is compiled for AVX2 (and is only called where the processor has it).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace NKernels {
namespace {

// ---- Speed-up
//
// For frames of 1, 2, 4 or 8 bytes, 16 bytes of output gather every K-th frame from K x 16
// bytes of input, the same byte pattern for every 16: one shuffle of each input piece puts its
// kept frames where they go, and the pieces are combined.

template <int K>
void KeepSmallFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, size_t Step) {
  __m128i Pick[K];
  for (int j = 0; j < K; ++j) {
    alignas(16) int8_t Mask[16];
    for (int b = 0; b < 16; ++b) {
      const int From = (b / int(Step)) * K * int(Step) + b % int(Step);
      Mask[b] = From / 16 == j ? int8_t(From % 16) : int8_t(-1);
    }
    Pick[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(Mask));
  }
  // Whole pieces whose K x 16 input bytes lie inside the (Count - 1) x K + 1 frames read.
  const uint64_t InBytes = ((Count - 1) * K + 1) * Step, Pieces = InBytes / (16 * K);
  const uint64_t PerPiece = 16 / Step;
  uint64_t p = 0;
  for (; p < Pieces && (p + 1) * PerPiece <= Count; ++p, In += 16 * K, Out += 16) {
    __m128i r = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In)), Pick[0]);
    for (int j = 1; j < K; ++j) {
      r = _mm_or_si128(
          r, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 16 * j)),
                              Pick[j]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), r);
  }
  PortableKeepEveryKthFrame(In, Out, Count - p * PerPiece, K, Step);
}

// For frames of 3, 5, 6 or 7 bytes (24-bit mono and stereo among them), the same with 16 / S
// whole frames per store: each 16 bytes stored end in zeros that the next store, or the last
// frames moved one at a time, overwrite.
template <int K, int S>
void KeepPackedFrames(const uint8_t* In, uint8_t* Out, uint64_t Count) {
  constexpr int PerPiece = 16 / S, OutBytes = PerPiece * S, InAdvance = OutBytes * K;
  constexpr int Span = (PerPiece - 1) * K * S + S;  // input bytes one store uses
  constexpr int Loads = (Span + 15) / 16;
  __m128i Pick[Loads];
  for (int j = 0; j < Loads; ++j) {
    alignas(16) int8_t Mask[16];
    for (int b = 0; b < 16; ++b) {
      const int From = (b / S) * K * S + b % S;
      Mask[b] = b < OutBytes && From / 16 == j ? int8_t(From % 16) : int8_t(-1);
    }
    Pick[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(Mask));
  }
  // While the loads stay inside the (Count - 1) x K + 1 frames read, and the store inside Out.
  const uint64_t InBytes = ((Count - 1) * K + 1) * S, OutTotal = Count * S;
  uint64_t p = 0;
  for (; p * InAdvance + 16 * Loads <= InBytes && p * OutBytes + 16 <= OutTotal;
       ++p, In += InAdvance, Out += OutBytes) {
    __m128i r = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In)), Pick[0]);
    for (int j = 1; j < Loads; ++j) {
      r = _mm_or_si128(
          r, _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(In + 16 * j)),
                              Pick[j]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out), r);
  }
  PortableKeepEveryKthFrame(In, Out, Count - p * PerPiece, K, S);
}

template <int S>
void KeepPackedFramesFor(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K) {
  switch (K) {
    case 2:
      return KeepPackedFrames<2, S>(In, Out, Count);
    case 3:
      return KeepPackedFrames<3, S>(In, Out, Count);
    case 4:
      return KeepPackedFrames<4, S>(In, Out, Count);
    default:
      return KeepPackedFrames<5, S>(In, Out, Count);
  }
}

void Keep(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K, size_t Step) {
  if (Count == 0) return;
  switch (Step) {
    case 3:
      return KeepPackedFramesFor<3>(In, Out, Count, K);
    case 5:
      return KeepPackedFramesFor<5>(In, Out, Count, K);
    case 6:
      return KeepPackedFramesFor<6>(In, Out, Count, K);
    case 7:
      return KeepPackedFramesFor<7>(In, Out, Count, K);
    default:
      break;
  }
  if (Step == 1 || Step == 2 || Step == 4 || Step == 8) {
    switch (K) {
      case 2:
        return KeepSmallFrames<2>(In, Out, Count, Step);
      case 3:
        return KeepSmallFrames<3>(In, Out, Count, Step);
      case 4:
        return KeepSmallFrames<4>(In, Out, Count, Step);
      default:
        return KeepSmallFrames<5>(In, Out, Count, Step);
    }
  }
  if (Step > 16) {
    // In whole vectors, the last one overlapping the one before when the size is uneven.
    const size_t Stride = K * Step, Last = Step >= 32 ? Step - 32 : 0;
    for (uint64_t f = 0; f < Count; ++f, In += Stride, Out += Step) {
      if (Step < 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(In)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + Step - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + Step - 16)));
        continue;
      }
      for (size_t b = 0; b < Last; b += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + b),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + b)));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + Last),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(In + Last)));
    }
    return;
  }
  // Other sizes move as well one frame at a time.
  PortableKeepEveryKthFrame(In, Out, Count, K, Step);
}

}  // namespace

void Avx2KeepEveryKthFrame(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                           size_t FrameSize) {
  // Straight into Out: writing past the caches, as the slow-down does, measured slower here.
  Keep(In, Out, Count, K, FrameSize);
}

}  // namespace NKernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
