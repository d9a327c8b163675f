// The slow-down's interpolated sample, in integers.
#pragma once

#include <cstdint>

// g + (h - g) x L / K rounded to the nearest integer, ties to even, for K from 2 to 5 and L
// from 0 to K - 1; D = h - g, formed in 64 bits so 32-bit samples stay between g and h.
//
// This is exactly what the extended-precision steps Round((h - g) / K x L + g) give, so no
// floating point is needed per sample: for K = 2 and 4 each step is exact (a division by a
// power of two, and products and sums below 2^36 in a 64-bit significand); for K = 3 and 5
// the exact value's fraction is a multiple of 1/3 or 1/5, never within 1/10 of a tie, while
// the three rounded steps err by less than 2^-28.
template <int K>
constexpr int64_t Interpolate(int64_t G, int64_t D, int L) {
  static_assert(K >= 2 && K <= 5);
  // The value plus one half, in 2K-ths, shifted positive (|value| < 2^35): the quotient is the
  // value rounded half up, with one unsigned division by a constant and no branch.
  constexpr uint64_t Unit = 2 * K;
  constexpr int64_t Shift = int64_t{1} << 37;
  const uint64_t m = static_cast<uint64_t>(2 * (G * K + D * L) + K + Shift * int64_t{Unit});
  uint64_t q = m / Unit;
  if constexpr (K % 2 == 0) {
    // Only an even K meets exact halves; on one, the even neighbour wins (Shift is even).
    q -= (q & 1) & uint64_t{m % Unit == 0};
  }
  return static_cast<int64_t>(q) - Shift;
}
