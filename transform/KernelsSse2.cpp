// The slow-down kernel in SSE2, which every x86-64 processor has: the fastest one where AVX2 is
// missing. It gives exactly the portable kernel's bytes, on the argument of the AVX2 kernels
// (KernelsX86.cpp): N = g x (K - l) + h x l is formed exactly by pmaddwd, multiplied by the
// rounded 1/K in single precision and rounded to nearest even by the conversion, and for 8 and
// 16-bit samples (|N / K| <= 2^15) that lands on the integer Interpolate<K> gives. 8-bit samples
// are interpolated as their unsigned bytes, as there. Wider samples, and frames of 3 to 7
// samples, which SSE2 has no cheap shuffle for, stay with the portable kernel.
#include "transform/Kernels.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace NKernels {
namespace {

// Eight 1 or 2-byte samples as 16-bit integers (8-bit ones as their unsigned bytes).
template <unsigned W>
inline __m128i Load8(const uint8_t* p) {
  if constexpr (W == 1) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
  } else {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
}

// The eight samples l / K of the way from g to h, rounded, as 16-bit integers.
inline __m128i Line(__m128i Lo, __m128i Hi, __m128i Weights, __m128 InvK) {
  const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(Lo, Weights)), InvK));
  const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_madd_epi16(Hi, Weights)), InvK));
  return _mm_packs_epi32(a, b);
}

// Stores eight results of W bytes, exactly 8 x W bytes.
template <unsigned W>
inline void Store8(uint8_t* p, __m128i Words) {
  if constexpr (W == 1) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(Words, Words));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Words);
  }
}

// Interleaves a and b in pieces of G bytes: the low halves' pieces, or the high halves'.
template <unsigned G>
inline __m128i Low(__m128i a, __m128i b) {
  if constexpr (G == 1) return _mm_unpacklo_epi8(a, b);
  if constexpr (G == 2) return _mm_unpacklo_epi16(a, b);
  if constexpr (G == 4) return _mm_unpacklo_epi32(a, b);
  if constexpr (G == 8) return _mm_unpacklo_epi64(a, b);
}
template <unsigned G>
inline __m128i High(__m128i a, __m128i b) {
  if constexpr (G == 1) return _mm_unpackhi_epi8(a, b);
  if constexpr (G == 2) return _mm_unpackhi_epi16(a, b);
  if constexpr (G == 4) return _mm_unpackhi_epi32(a, b);
  if constexpr (G == 8) return _mm_unpackhi_epi64(a, b);
}

inline void Store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Frames of F = C x W bytes, F one of 1, 2 or 4: the eight samples from one place make 8 / C
// segments' frame l. For K = 2 and 4 the K results are interleaved frame by frame in registers;
// for K = 3 and 5 each frame is moved to its place in the output as one integer.
template <unsigned W, unsigned C, int K>
void SmallFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, TSoundFormat Format) {
  constexpr unsigned F = C * W, PerVector = 8 / C;
  const __m128 InvK = _mm_set1_ps(1.0f / float(K));
  uint64_t s = 0;
  for (; s + PerVector <= Count; s += PerVector, In += 8 * W, Out += PerVector * K * F) {
    const __m128i g = Load8<W>(In), h = Load8<W>(In + F);
    const __m128i Lo = _mm_unpacklo_epi16(g, h), Hi = _mm_unpackhi_epi16(g, h);
    if constexpr (K == 2 || K == 4) {
      // The results of each l as Store8 leaves them: 8 x W bytes, in the low half for W = 1.
      __m128i R[K];
      for (int l = 0; l < K; ++l) {
        R[l] = Line(Lo, Hi, _mm_set1_epi32((K - l) | l << 16), InvK);
        if constexpr (W == 1) R[l] = _mm_packus_epi16(R[l], R[l]);
      }
      if constexpr (K == 2) {
        Store16(Out, Low<F>(R[0], R[1]));
        if constexpr (W == 2) Store16(Out + 16, High<F>(R[0], R[1]));
      } else {
        const __m128i A = Low<F>(R[0], R[1]), B = Low<F>(R[2], R[3]);
        Store16(Out, Low<2 * F>(A, B));
        Store16(Out + 16, High<2 * F>(A, B));
        if constexpr (W == 2) {
          const __m128i C2 = High<F>(R[0], R[1]), D = High<F>(R[2], R[3]);
          Store16(Out + 32, Low<2 * F>(C2, D));
          Store16(Out + 48, High<2 * F>(C2, D));
        }
      }
    } else {
      alignas(16) uint8_t Lines[K][16];
      for (int l = 0; l < K; ++l) {
        Store8<W>(Lines[l], Line(Lo, Hi, _mm_set1_epi32((K - l) | l << 16), InvK));
      }
      for (unsigned i = 0; i < PerVector; ++i) {
        for (int l = 0; l < K; ++l) std::memcpy(Out + (i * K + l) * F, Lines[l] + i * F, F);
      }
    }
  }
  PortableInterpolateFrames(In, Out, Count - s, unsigned(K), Format);
}

// Eight channels at a time, the last eight overlapping the previous ones when C is not a
// multiple of eight; frame 0 of a segment is a copy of its input frame.
template <unsigned W, int K>
void ManyChannels(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned C) {
  const size_t Step = size_t{C} * W;
  const __m128 InvK = _mm_set1_ps(1.0f / float(K));
  for (uint64_t s = 0; s < Count; ++s, In += Step, Out += K * Step) {
    for (unsigned c = 0;; c += 8) {
      if (c + 8 > C) c = C - 8;
      const uint8_t* g = In + c * W;
      uint8_t* o = Out + c * W;
      const __m128i gs = Load8<W>(g), hs = Load8<W>(g + Step);
      const __m128i Lo = _mm_unpacklo_epi16(gs, hs), Hi = _mm_unpackhi_epi16(gs, hs);
      std::memcpy(o, g, 8 * W);
      for (int l = 1; l < K; ++l) {
        Store8<W>(o + l * Step, Line(Lo, Hi, _mm_set1_epi32((K - l) | l << 16), InvK));
      }
      if (c + 8 == C) break;
    }
  }
}

template <unsigned W, int K>
void Interpolate(const uint8_t* In, uint8_t* Out, uint64_t Count, TSoundFormat Format) {
  const unsigned C = Format.Channels;
  if (C >= 8) return ManyChannels<W, K>(In, Out, Count, C);
  // Mono 16-bit samples moved one at a time for an odd K measured slower than the portable
  // kernel, which the compiler already does well there.
  if (C == 1 && (W == 1 || K % 2 == 0)) return SmallFrames<W, 1, K>(In, Out, Count, Format);
  if (C == 2) return SmallFrames<W, 2, K>(In, Out, Count, Format);
  if constexpr (W == 1) {
    if (C == 4) return SmallFrames<1, 4, K>(In, Out, Count, Format);
  }
  PortableInterpolateFrames(In, Out, Count, unsigned(K), Format);
}

template <unsigned W>
void InterpolateFor(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                    TSoundFormat Format) {
  switch (K) {
    case 2:
      return Interpolate<W, 2>(In, Out, Count, Format);
    case 3:
      return Interpolate<W, 3>(In, Out, Count, Format);
    case 4:
      return Interpolate<W, 4>(In, Out, Count, Format);
    default:
      return Interpolate<W, 5>(In, Out, Count, Format);
  }
}

}  // namespace

void Sse2InterpolateFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                           TSoundFormat Format) {
  // Floating-point samples too: SSE2 holds only two doubles, which gains little on them.
  if (Count == 0 || Format.Channels == 0 || K < 2 || K > 5 || Format.IsFloat()) {
    return PortableInterpolateFrames(In, Out, Count, K, Format);
  }
  switch (Format.BytesPerSample()) {
    case 1:
      return InterpolateFor<1>(In, Out, Count, K, Format);
    case 2:
      return InterpolateFor<2>(In, Out, Count, K, Format);
    default:
      return PortableInterpolateFrames(In, Out, Count, K, Format);
  }
}

}  // namespace NKernels

#endif
