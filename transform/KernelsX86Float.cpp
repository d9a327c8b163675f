// The slow-down of floating-point samples in AVX2, for x86-64 processors that have it (see
// KernelsX86.cpp), giving exactly the portable kernel's bytes.
#include "transform/Kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Everything below is compiled for AVX2 (and is only called where the processor has it).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace NKernels {
namespace {

// ---- Slow-down of floating-point samples
//
// Four samples at a time in doubles, as the portable kernel computes each: the difference, the
// division by K (a true division: 1/K is not exact for 3 and 5), the product with l and the sum,
// each rounded to double, then the rounding to T. A block of segments' lines goes to a buffer,
// and from there, frame by frame, to its place among the segments.

template <class T>
inline __m256d Load4Floating(const uint8_t* p) {
  if constexpr (sizeof(T) == 4) {
    return _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float*>(p)));
  } else {
    return _mm256_loadu_pd(reinterpret_cast<const double*>(p));
  }
}

template <class T>
inline void Store4Floating(T* p, __m256d v) {
  if constexpr (sizeof(T) == 4) {
    _mm_storeu_ps(p, _mm256_cvtpd_ps(v));
  } else {
    _mm256_storeu_pd(p, v);
  }
}

// Copies a frame of N bytes, or of Size when N is 0.
template <size_t N>
inline void CopyBytes(uint8_t* To, const void* From, size_t Size) {
  std::memcpy(To, From, N ? N : Size);
}

template <class T, int K, size_t N>
void FloatSegments(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned C) {
  constexpr size_t W = sizeof(T);
  const size_t Step = size_t{C} * W;
  const uint64_t Block = std::max<uint64_t>(1, 1024 / C);
  const size_t LineSamples = Block * C;
  std::vector<T> Lines((K - 1) * LineSamples);
  const __m256d Divisor = _mm256_set1_pd(K);
  for (uint64_t s0 = 0; s0 < Count; s0 += Block) {
    const uint64_t n = std::min(Block, Count - s0);
    const size_t m = n * C;
    const uint8_t* i = In + s0 * Step;
    size_t j = 0;
    for (; j + 4 <= m; j += 4) {
      const __m256d G = Load4Floating<T>(i + j * W), H = Load4Floating<T>(i + (j + C) * W);
      const __m256d Quotient = _mm256_div_pd(_mm256_sub_pd(H, G), Divisor);
      for (int l = 1; l < K; ++l) {
        Store4Floating<T>(Lines.data() + (l - 1) * LineSamples + j,
                          _mm256_add_pd(_mm256_mul_pd(Quotient, _mm256_set1_pd(l)), G));
      }
    }
    for (; j < m; ++j) {
      T g, h;
      std::memcpy(&g, i + j * W, W);
      std::memcpy(&h, i + (j + C) * W, W);
      const double Gd = g, Quotient = (double(h) - Gd) / K;
      for (int l = 1; l < K; ++l) {
        Lines[(l - 1) * LineSamples + j] = static_cast<T>(Quotient * l + Gd);
      }
    }
    uint8_t* o = Out + s0 * K * Step;
    for (uint64_t s = 0; s < n; ++s, o += K * Step) {
      CopyBytes<N>(o, i + s * Step, Step);
      for (int l = 1; l < K; ++l) {
        CopyBytes<N>(o + l * Step, Lines.data() + (l - 1) * LineSamples + s * C, Step);
      }
    }
  }
}

template <class T, int K>
void FloatFrameSizes(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned C) {
  switch (C * sizeof(T)) {
    case 4:
      return FloatSegments<T, K, 4>(In, Out, Count, C);
    case 8:
      return FloatSegments<T, K, 8>(In, Out, Count, C);
    case 16:
      return FloatSegments<T, K, 16>(In, Out, Count, C);
    default:
      return FloatSegments<T, K, 0>(In, Out, Count, C);
  }
}

// Slow-down 2 of mono and stereo, the common case, with no buffer: four samples' points
// interleaved with them in registers and stored in place, four or two segments at a time.
template <class T>
void HalvesOfFewChannels(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned C) {
  constexpr size_t W = sizeof(T);
  const uint64_t PerVector = 4 / C;
  const __m256d Two = _mm256_set1_pd(2.0);
  uint64_t s = 0;
  for (; s + PerVector <= Count; s += PerVector, In += 4 * W, Out += 8 * W) {
    const __m256d G = Load4Floating<T>(In), H = Load4Floating<T>(In + C * W);
    // Times l = 1, which changes no double, NaNs included.
    const __m256d R = _mm256_add_pd(_mm256_div_pd(_mm256_sub_pd(H, G), Two), G);
    if constexpr (W == 4) {
      // The input's own floats, not the doubles made of them, so every bit of them stays.
      const __m128 g = _mm_loadu_ps(reinterpret_cast<const float*>(In)), r = _mm256_cvtpd_ps(R);
      float* o = reinterpret_cast<float*>(Out);
      _mm_storeu_ps(o, C == 1 ? _mm_unpacklo_ps(g, r) : _mm_movelh_ps(g, r));
      _mm_storeu_ps(o + 4, C == 1 ? _mm_unpackhi_ps(g, r) : _mm_movehl_ps(r, g));
    } else {
      double* o = reinterpret_cast<double*>(Out);
      if (C == 1) {
        const __m256d Lo = _mm256_unpacklo_pd(G, R), Hi = _mm256_unpackhi_pd(G, R);
        _mm256_storeu_pd(o, _mm256_permute2f128_pd(Lo, Hi, 0x20));
        _mm256_storeu_pd(o + 4, _mm256_permute2f128_pd(Lo, Hi, 0x31));
      } else {
        _mm256_storeu_pd(o, _mm256_permute2f128_pd(G, R, 0x20));
        _mm256_storeu_pd(o + 4, _mm256_permute2f128_pd(G, R, 0x31));
      }
    }
  }
  PortableInterpolateFrames(In, Out, Count - s, 2,
                            TSoundFormat(uint16_t(C), 1, uint16_t(8 * W), TSampleType::Float));
}

template <class T>
void InterpolateFloats(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K, unsigned C) {
  if (K == 2 && C <= 2) return HalvesOfFewChannels<T>(In, Out, Count, C);
  // Doubles otherwise measured no faster through the buffer than the portable kernel.
  if constexpr (sizeof(T) == 8) {
    return PortableInterpolateFrames(In, Out, Count, K,
                                     TSoundFormat(uint16_t(C), 1, 64, TSampleType::Float));
  }
  switch (K) {
    case 2:
      return FloatFrameSizes<T, 2>(In, Out, Count, C);
    case 3:
      return FloatFrameSizes<T, 3>(In, Out, Count, C);
    case 4:
      return FloatFrameSizes<T, 4>(In, Out, Count, C);
    default:
      return FloatFrameSizes<T, 5>(In, Out, Count, C);
  }
}

}  // namespace

void Avx2InterpolateFloatFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                                TSoundFormat Format) {
  if (Format.BytesPerSample() == 8)
    return InterpolateFloats<double>(In, Out, Count, K, Format.Channels);
  return InterpolateFloats<float>(In, Out, Count, K, Format.Channels);
}

}  // namespace NKernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
