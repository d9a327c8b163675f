// A sound continued past its edge by linear prediction: Burg's method fits a predictor to the
// frames next to the edge, and the predictor carries them on. A steady sound goes on with its
// own frequencies and phase, and anything else dies away, with no step at the edge.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

class TExtrapolation {
 public:
  // Edge: a channel's frames up to the edge, the nearest last (reversed for a start).
  explicit TExtrapolation(std::span<const float> Edge);
  // The next frame beyond the edge, going away from it.
  float Next();

 private:
  std::vector<double> Coefficients;  // x[n] = -sum a[i] x[n - i], i = 1 .. Order
  std::vector<double> History;       // the last Order values, oldest first
  size_t At = 0;                     // where the oldest is
  double Peak = 0;                   // the edge's loudest: it never goes beyond twice that
};
