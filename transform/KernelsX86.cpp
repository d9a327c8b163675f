// The speed-up and slow-down kernels in AVX2, for x86-64 processors that have it (the program
// itself is built for plain x86-64, so these are only called after asking the processor). They
// give exactly the portable kernels' bytes:
//
// The portable slow-down sample is Interpolate<K>: N / K rounded to nearest, ties to even, with
// N = g x (K - l) + h x l (= g x K + (h - g) x l, with h - g in 64 bits, never wrapped). Here N
// is formed exactly (in 32-bit integers for 8 and 16-bit samples, in doubles for 24 and 32-bit:
// |N| < 2^35 < 2^53), multiplied by the rounded 1/K and rounded to nearest even by the
// processor's conversion in its default mode. For K = 2 and 4 that product is exact, so ties
// round as they must. For K = 3 and 5, N / K is a whole number or lies at least 1/10 from the
// nearest half, while the product is within |N / K| x 2^-23 (floats, |N / K| <= 2^15) or
// |N / K| x 2^-52 (doubles, |N / K| <= 2^31) of it, both under 1/100: it rounds to the same
// integer. 8-bit samples are interpolated as their unsigned bytes: the codec's shift by 128, an
// even number, moves N / K and every tie by a whole even amount and so commutes with rounding.
#include "transform/Kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "sound/SampleCodecAvx2.h"

// Everything below is compiled for AVX2 (and is only called where the processor has it).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace NKernels {
namespace {

// Slow-down works in blocks of segments of about StageBytes of output, so that a block's input,
// decoded into 32-bit samples, stays in the first-level cache while its segments are made.
constexpr size_t StageBytes = 8192;

// ---- Loads and stores of eight samples

// Eight 1 or 2-byte samples as 16-bit integers (8-bit ones as their unsigned bytes).
template <unsigned W>
inline __m128i Load8Narrow(const uint8_t* p) {
  if constexpr (W == 1) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  } else {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
}

// Eight 3 or 4-byte samples as 32-bit integers; reads exactly their 8 x W bytes.
template <unsigned W>
inline __m256i Load8Wide(const uint8_t* p) {
  if constexpr (W == 4) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  } else {
    return Load8Samples24(p);
  }
}

// Stores eight results of 1 or 2 bytes, exactly 8 x W bytes.
template <unsigned W>
inline void Store8Narrow(uint8_t* p, __m256i R) {
  const __m128i Words = _mm_packs_epi32(_mm256_castsi256_si128(R), _mm256_extracti128_si256(R, 1));
  if constexpr (W == 1) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(Words, Words));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), Words);
  }
}

// Stores sixteen 2-byte results.
inline void Store16Words(uint8_t* p, __m256i R0, __m256i R1) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                      _mm256_permute4x64_epi64(_mm256_packs_epi32(R0, R1), 0xD8));
}

// Stores thirty-two 1-byte results.
inline void Store32Bytes(uint8_t* p, __m256i R0, __m256i R1, __m256i R2, __m256i R3) {
  const __m256i Bytes = _mm256_packus_epi16(_mm256_packs_epi32(R0, R1), _mm256_packs_epi32(R2, R3));
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(p),
      _mm256_permutevar8x32_epi32(Bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

// Stores four results of 3 or 4 bytes, exactly 4 x W bytes.
template <unsigned W>
inline void Store4Wide(uint8_t* p, __m128i R) {
  if constexpr (W == 3) {
    R = _mm_shuffle_epi8(R, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), R);
    const int32_t Last = _mm_extract_epi32(R, 2);
    std::memcpy(p + 8, &Last, 4);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), R);
  }
}

// ---- The rounded quotient

// N / K rounded to nearest even, N exact in 32 bits and below 2^24 in magnitude.
inline __m256i DivideNarrow(__m256i N, __m256 InvK) {
  return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(N), InvK));
}

// (G x Wg + H x Wh) / K rounded to nearest even, for four lanes in doubles.
inline __m128i DivideWide(__m256d G, __m256d Wg, __m256d H, __m256d Wh, __m256d InvK) {
  const __m256d N = _mm256_add_pd(_mm256_mul_pd(G, Wg), _mm256_mul_pd(H, Wh));
  return _mm256_cvtpd_epi32(_mm256_mul_pd(N, InvK));
}

inline __m256d LowHalf(__m256i v) {
  return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
}
inline __m256d HighHalf(__m256i v) {
  return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}

// ---- Slow-down of up to 7 channels
//
// Output samples are made eight at a time in their final order (sixteen, two eights, for 16-bit
// ones and thirty-two for 8-bit ones, so that they store in whole vectors). Output sample p of a
// run of segments is channel c = p % C of frame l = p / C % K of segment s = p / (K x C), from
// input samples s x C + c and (s + 1) x C + c. The pattern repeats every lcm(Step, K x C) outputs;
// for each eight of a period the plan holds the first input sample they use and where in the next
// eight each lane's sample lies (never further for C up to 7).

constexpr int MaxPlanChannels = 7;
constexpr int MaxVectors = 140;     // lcm(32, 5 x 7) / 8
constexpr int MaxWideVectors = 35;  // lcm(8, 5 x 7) / 8

struct TPlan {
  int Vectors = 0;  // eights per period
  int Frames = 0;   // input frames per period
  int Samples = 0;  // input samples per period
  int Base[MaxVectors];
  alignas(32) int32_t Lane[MaxVectors][8];
  alignas(32) int32_t Weights[MaxVectors][8];  // K - l in the low 16 bits, l in the high ones
  alignas(32) double Wg[MaxWideVectors][8];    // K - l, when a step is eight
  alignas(32) double Wh[MaxWideVectors][8];    // l
};

bool MakePlan(int C, int K, int Step, TPlan& Plan) {
  const int Period = std::lcm(Step, K * C);
  Plan.Vectors = Period / 8;
  Plan.Frames = Period / (K * C);
  Plan.Samples = Plan.Frames * C;
  int s = 0, l = 0, c = 0;
  for (int v = 0; v < Plan.Vectors; ++v) {
    int Index[8], Weight[8];
    for (int i = 0; i < 8; ++i) {
      Index[i] = s * C + c;
      Weight[i] = l;
      if (++c == C) {
        c = 0;
        if (++l == K) l = 0, ++s;
      }
    }
    const int Base = *std::min_element(Index, Index + 8);
    Plan.Base[v] = Base;
    for (int i = 0; i < 8; ++i) {
      if (Index[i] - Base >= 8) return false;
      Plan.Lane[v][i] = Index[i] - Base;
      Plan.Weights[v][i] = (K - Weight[i]) | Weight[i] << 16;
      if (Step == 8) {
        Plan.Wg[v][i] = K - Weight[i];
        Plan.Wh[v][i] = Weight[i];
      }
    }
  }
  return true;
}

// Makes Count segments of C <= 7 channels into Out; Avail input samples may be read. Whole
// periods are made in vectors while their reads stay inside the input, the rest by the
// portable kernel.
// The whole periods of 1 or 2-byte samples in vectors: Decoded samples of In, each beside the
// one a frame later as pmaddwd wants them, then eight outputs at a time.
template <unsigned W>
void NarrowPeriods(const uint8_t* In, uint8_t* Out, uint64_t Periods, uint64_t Decoded, int K,
                   int C, const TPlan& Plan) {
  alignas(32) int32_t D[StageBytes / 2 + 64];
  const __m256 InvK = _mm256_set1_ps(1.0f / float(K));
  if constexpr (W == 1) {
    // Sixteen at a time (so up to eight more than the rest, which the margin allows).
    for (uint64_t j = 0; j < Decoded; j += 16) {
      const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + j));
      const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + j + C));
      _mm256_store_si256(reinterpret_cast<__m256i*>(D + j),
                         _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(g, h)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(D + j + 8),
                         _mm256_cvtepu8_epi16(_mm_unpackhi_epi8(g, h)));
    }
  } else {
    for (uint64_t j = 0; j < Decoded; j += 8) {
      const __m128i g = Load8Narrow<W>(In + j * W), h = Load8Narrow<W>(In + (j + C) * W);
      _mm_store_si128(reinterpret_cast<__m128i*>(D + j), _mm_unpacklo_epi16(g, h));
      _mm_store_si128(reinterpret_cast<__m128i*>(D + j + 4), _mm_unpackhi_epi16(g, h));
    }
  }
  const auto Eight = [&](const int32_t* d, int v) {
    const __m256i Pairs = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + Plan.Base[v])),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(Plan.Lane[v])));
    const __m256i N = _mm256_madd_epi16(
        Pairs, _mm256_load_si256(reinterpret_cast<const __m256i*>(Plan.Weights[v])));
    return DivideNarrow(N, InvK);
  };
  uint8_t* o = Out;
  for (uint64_t t = 0; t < Periods; ++t) {
    const int32_t* d = D + t * Plan.Samples;
    if constexpr (W == 1) {
      for (int v = 0; v < Plan.Vectors; v += 4, o += 32) {
        Store32Bytes(o, Eight(d, v), Eight(d, v + 1), Eight(d, v + 2), Eight(d, v + 3));
      }
    } else {
      for (int v = 0; v < Plan.Vectors; v += 2, o += 32) {
        Store16Words(o, Eight(d, v), Eight(d, v + 1));
      }
    }
  }
}

// The whole periods of 3 or 4-byte samples in vectors: Decoded samples and a frame of In as
// 32-bit integers, then eight outputs at a time in doubles.
template <unsigned W>
void WidePeriods(const uint8_t* In, uint8_t* Out, uint64_t Periods, uint64_t Decoded, int K, int C,
                 const TPlan& Plan) {
  alignas(32) int32_t D[StageBytes / 2 + 64];
  const __m256d InvK = _mm256_set1_pd(1.0 / double(K));
  // Copied out for 4-byte samples too: one pass over the input runs faster than the
  // scattered reads below do on it.
  const int32_t* Samples = D;
  for (uint64_t j = 0; j < Decoded + C; j += 8) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(D + j), Load8Wide<W>(In + j * W));
  }
  uint8_t* o = Out;
  for (uint64_t t = 0; t < Periods; ++t) {
    const int32_t* d = Samples + t * Plan.Samples;
    for (int v = 0; v < Plan.Vectors; ++v, o += 8 * W) {
      const __m256i Lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(Plan.Lane[v]));
      const int32_t* b = d + Plan.Base[v];
      const __m256i G = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), Lane);
      const __m256i H = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + C)), Lane);
      Store4Wide<W>(o, DivideWide(LowHalf(G), _mm256_load_pd(Plan.Wg[v]), LowHalf(H),
                                  _mm256_load_pd(Plan.Wh[v]), InvK));
      Store4Wide<W>(o + 4 * W, DivideWide(HighHalf(G), _mm256_load_pd(Plan.Wg[v] + 4), HighHalf(H),
                                          _mm256_load_pd(Plan.Wh[v] + 4), InvK));
    }
  }
}

// Makes Count segments of C <= 7 channels into Out; Avail input samples may be read. Whole
// periods are made in vectors while their reads stay inside the input, the rest by the
// portable kernel.
template <unsigned W>
void FewChannels(const uint8_t* In, uint8_t* Out, uint64_t Count, uint64_t Avail, int K,
                 TSoundFormat Format, const TPlan& Plan) {
  const int C = Format.Channels;
  const size_t Step = Format.FrameBytes();
  uint64_t Periods = Count / Plan.Frames;
  // The vectors read up to Periods x Samples + 8 samples, rounded up to eight, plus a frame
  // (for the samples a frame later), plus eight (as the 3 and 1-byte decodings overshoot).
  const uint64_t Margin = 24 + 2 * uint64_t(C);
  Periods = Avail >= Margin ? std::min(Periods, (Avail - Margin) / Plan.Samples) : 0;
  if (Periods > 0) {
    const uint64_t Decoded = (Periods * Plan.Samples + 8 + 7) / 8 * 8;
    if constexpr (W <= 2) {
      NarrowPeriods<W>(In, Out, Periods, Decoded, K, C, Plan);
    } else {
      WidePeriods<W>(In, Out, Periods, Decoded, K, C, Plan);
    }
  }
  const uint64_t Done = Periods * Plan.Frames;
  PortableInterpolateFrames(In + Done * Step, Out + Done * K * Step, Count - Done, unsigned(K),
                            Format);
}

// ---- Slow-down of 8 channels or more
//
// Eight channels at a time, the last eight overlapping the previous ones when C is not a
// multiple of eight; frame 0 of a segment is a copy of its input frame.
template <unsigned W, int K>
void ManyChannels(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned C) {
  const size_t Step = size_t{C} * W;
  for (uint64_t s = 0; s < Count; ++s, In += Step, Out += K * Step) {
    for (unsigned c = 0;; c += 8) {
      if (c + 8 > C) c = C - 8;
      const uint8_t* g = In + c * W;
      uint8_t* o = Out + c * W;
      if constexpr (W <= 2) {
        const __m256 InvK = _mm256_set1_ps(1.0f / float(K));
        const __m128i gs = Load8Narrow<W>(g), hs = Load8Narrow<W>(g + Step);
        const __m256i Pairs =
            _mm256_set_m128i(_mm_unpackhi_epi16(gs, hs), _mm_unpacklo_epi16(gs, hs));
        std::memcpy(o, g, 8 * W);
        for (int l = 1; l < K; ++l) {
          const __m256i N = _mm256_madd_epi16(Pairs, _mm256_set1_epi32((K - l) | l << 16));
          Store8Narrow<W>(o + l * Step, DivideNarrow(N, InvK));
        }
      } else {
        const __m256d InvK = _mm256_set1_pd(1.0 / K);
        const __m256i G = Load8Wide<W>(g), H = Load8Wide<W>(g + Step);
        const __m256d G0 = LowHalf(G), G1 = HighHalf(G), H0 = LowHalf(H), H1 = HighHalf(H);
        std::memcpy(o, g, 8 * W);
        for (int l = 1; l < K; ++l) {
          const __m256d Wg = _mm256_set1_pd(K - l), Wh = _mm256_set1_pd(l);
          Store4Wide<W>(o + l * Step, DivideWide(G0, Wg, H0, Wh, InvK));
          Store4Wide<W>(o + l * Step + 4 * W, DivideWide(G1, Wg, H1, Wh, InvK));
        }
      }
      if (c + 8 == C) break;
    }
  }
}

template <unsigned W>
void ManyChannelsFor(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K, unsigned C) {
  switch (K) {
    case 2:
      return ManyChannels<W, 2>(In, Out, Count, C);
    case 3:
      return ManyChannels<W, 3>(In, Out, Count, C);
    case 4:
      return ManyChannels<W, 4>(In, Out, Count, C);
    default:
      return ManyChannels<W, 5>(In, Out, Count, C);
  }
}

template <unsigned W>
void Interpolate(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K, TSoundFormat Format) {
  const unsigned C = Format.Channels;
  const size_t Step = Format.FrameBytes(), SegmentBytes = K * Step;
  TPlan Plan;
  const bool Few = C <= MaxPlanChannels;
  if (Few && !MakePlan(int(C), int(K), W == 1 ? 32 : W == 2 ? 16 : 8, Plan)) {
    return PortableInterpolateFrames(In, Out, Count, K, Format);
  }
  // Segments per stage: whole periods when a plan is used.
  uint64_t Block = std::max<uint64_t>(1, StageBytes / SegmentBytes);
  if (Few) Block = std::max<uint64_t>(Plan.Frames, Block / Plan.Frames * Plan.Frames);
  for (uint64_t s = 0; s < Count; s += Block) {
    const uint64_t n = std::min(Block, Count - s);
    const uint8_t* i = In + s * Step;
    uint8_t* o = Out + s * SegmentBytes;
    if (Few) {
      FewChannels<W>(i, o, n, (Count - s + 1) * C, int(K), Format, Plan);
    } else {
      ManyChannelsFor<W>(i, o, n, K, C);
    }
  }
}

}  // namespace

void Avx2InterpolateFrames(const uint8_t* In, uint8_t* Out, uint64_t Count, unsigned K,
                           TSoundFormat Format) {
  if (Format.IsFloat() && Count != 0 && Format.Channels != 0 && K >= 2 && K <= 5 &&
      (Format.BytesPerSample() == 8 || Format.BytesPerSample() == 4)) {
    return Avx2InterpolateFloatFrames(In, Out, Count, K, Format);
  }
  // Integer widths past 4 bytes, which no WAVE file we read has, stay with the portable kernel.
  // So do segments larger than a stage (thousands of channels).
  if (Count == 0 || Format.Channels == 0 || Format.BytesPerSample() > 4 || K < 2 || K > 5 ||
      K * Format.FrameBytes() > StageBytes) {
    return PortableInterpolateFrames(In, Out, Count, K, Format);
  }
  switch (Format.BytesPerSample()) {
    case 1:
      return Interpolate<1>(In, Out, Count, K, Format);
    case 2:
      return Interpolate<2>(In, Out, Count, K, Format);
    case 3:
      return Interpolate<3>(In, Out, Count, K, Format);
    default:
      return Interpolate<4>(In, Out, Count, K, Format);
  }
}

}  // namespace NKernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
