// The peaks' inner loop in AVX2, for x86-64 processors that have it (the program itself is built
// for plain x86-64, so this is only called after asking the processor).
//
// A vector holds L samples of interleaved channels; lane j of the v-th vector of a run that
// begins at a frame holds channel (v x L + j) % C. After V = C / gcd(C, L) vectors the pattern
// repeats, so V running minima and maxima, one per vector of the period, keep every lane to
// one channel, and the lanes are sorted out by channel once at the end. For up to 8 channels
// (and for 10, 12, 14, 16 with some widths) V is 1, 3, 5 or 7.
#include "sound/Peaks.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <numeric>

#include "sound/SampleCodec.h"
#include "sound/SampleCodecAvx2.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace NPeaks {
namespace {

// Lanes per vector and the bytes they take, per width.
template <unsigned W>
constexpr unsigned Lanes = W == 1   ? 32
                           : W == 2 ? 16
                                    : 8;

template <unsigned W>
inline __m256i Load(const uint8_t* p) {
  if constexpr (W == 3) {
    return Load8Samples24(p);
  } else {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
}

// 8-bit samples compare as their unsigned bytes (the codec's value plus 128), wider ones as
// signed integers.
template <unsigned W>
inline __m256i Min(__m256i a, __m256i b) {
  if constexpr (W == 1) return _mm256_min_epu8(a, b);
  if constexpr (W == 2) return _mm256_min_epi16(a, b);
  return _mm256_min_epi32(a, b);
}
template <unsigned W>
inline __m256i Max(__m256i a, __m256i b) {
  if constexpr (W == 1) return _mm256_max_epu8(a, b);
  if constexpr (W == 2) return _mm256_max_epi16(a, b);
  return _mm256_max_epi32(a, b);
}
template <unsigned W>
inline __m256i Highest() {
  if constexpr (W == 1) return _mm256_set1_epi8(-1);
  if constexpr (W == 2) return _mm256_set1_epi16(INT16_MAX);
  return _mm256_set1_epi32(INT32_MAX);
}
template <unsigned W>
inline __m256i Lowest() {
  if constexpr (W == 1) return _mm256_setzero_si256();
  if constexpr (W == 2) return _mm256_set1_epi16(INT16_MIN);
  return _mm256_set1_epi32(INT32_MIN);
}
// Lane j of a stored vector as the codec reads it.
template <unsigned W>
inline int32_t Lane(const void* Stored, unsigned j) {
  if constexpr (W == 1) return int32_t{static_cast<const uint8_t*>(Stored)[j]} - 128;
  if constexpr (W == 2) return static_cast<const int16_t*>(Stored)[j];
  return static_cast<const int32_t*>(Stored)[j];
}

template <unsigned W, unsigned V>
void Loop(const uint8_t* p, uint64_t Count, unsigned C, TPeak* Into) {
  constexpr unsigned L = Lanes<W>;
  constexpr unsigned VectorBytes = L * W;
  const uint64_t FramesPerPeriod = uint64_t{V} * L / C;
  const uint64_t Periods = Count / FramesPerPeriod;
  if (Periods != 0) {
    __m256i Lo[V], Hi[V];
    for (unsigned v = 0; v < V; ++v) Lo[v] = Highest<W>(), Hi[v] = Lowest<W>();
    const uint8_t* q = p;
    for (uint64_t i = 0; i < Periods; ++i) {
      for (unsigned v = 0; v < V; ++v, q += VectorBytes) {
        const __m256i x = Load<W>(q);
        Lo[v] = Min<W>(Lo[v], x);
        Hi[v] = Max<W>(Hi[v], x);
      }
    }
    alignas(32) uint8_t LoLanes[V][32], HiLanes[V][32];
    for (unsigned v = 0; v < V; ++v) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(LoLanes[v]), Lo[v]);
      _mm256_store_si256(reinterpret_cast<__m256i*>(HiLanes[v]), Hi[v]);
    }
    unsigned ch = 0;
    for (unsigned v = 0; v < V; ++v) {
      for (unsigned j = 0; j < L; ++j) {
        Into[ch].Min = std::min(Into[ch].Min, Lane<W>(LoLanes[v], j));
        Into[ch].Max = std::max(Into[ch].Max, Lane<W>(HiLanes[v], j));
        if (++ch == C) ch = 0;
      }
    }
  }
  const uint64_t Done = Periods * FramesPerPeriod;
  if (Done < Count) PortableMergeRangePeaks(p + Done * C * W, Count - Done, C, W, Into);
}

template <unsigned W>
bool Width(const uint8_t* p, uint64_t Count, unsigned C, TPeak* Into) {
  switch (C / std::gcd(C, Lanes<W>)) {
    case 1:
      return Loop<W, 1>(p, Count, C, Into), true;
    case 3:
      return Loop<W, 3>(p, Count, C, Into), true;
    case 5:
      return Loop<W, 5>(p, Count, C, Into), true;
    case 7:
      return Loop<W, 7>(p, Count, C, Into), true;
    default:
      return false;
  }
}

}  // namespace

bool Avx2MergeRangePeaks(const uint8_t* Frames, uint64_t Count, unsigned Channels, unsigned Width,
                         TPeak* Into) {
  if (Channels == 0) return false;
  switch (Width) {
    case 1:
      return NPeaks::Width<1>(Frames, Count, Channels, Into);
    case 2:
      return NPeaks::Width<2>(Frames, Count, Channels, Into);
    case 3:
      return NPeaks::Width<3>(Frames, Count, Channels, Into);
    case 4:
      return NPeaks::Width<4>(Frames, Count, Channels, Into);
    default:
      return false;
  }
}

}  // namespace NPeaks

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
