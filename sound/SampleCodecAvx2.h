// The sample codec's vector loads in AVX2, shared by the transforms' kernels and the peaks, for
// x86-64 processors that have it: callers are compiled for AVX2 and only run after asking the
// processor.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

// Eight 24-bit samples as 32-bit integers, as TSampleCodec<3> reads them; reads exactly their
// 24 bytes. Each sample's three bytes go to the top of its lane, then an arithmetic shift
// extends the sign.
__attribute__((target("avx2"))) inline __m256i Load8Samples24(const uint8_t* p) {
  const __m128i Lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i Hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
  const __m256i Spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15);
  return _mm256_srai_epi32(_mm256_shuffle_epi8(_mm256_set_m128i(Hi, Lo), Spread), 8);
}

#endif
