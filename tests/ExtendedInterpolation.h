// The extended-precision steps the interpolation is defined by: divide by K, multiply by L, add
// g, round to nearest with ties to even. The reference the kernels are held to.
#pragma once

#include <cmath>
#include <cstdint>

inline int64_t ExtendedInterpolation(int64_t g, int64_t h, int K, int L) {
  long double v = static_cast<long double>(h - g) / K;
  v = v * L;
  v = v + g;
  return static_cast<int64_t>(std::nearbyintl(v));
}
