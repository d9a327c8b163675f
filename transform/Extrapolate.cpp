#include "transform/Extrapolate.h"

#include <algorithm>
#include <cmath>

namespace {

// Enough poles for a few partials at once; more would fit the noise of a short edge.
constexpr size_t MaxOrder = 32;

// The predictor of Order by Burg's method: a[0] = 1. Each step's error energy is summed anew
// rather than updated, since the update loses all precision on a sound that is almost wholly
// predictable (a few steady partials), and a floor 120 dB under the edge's energy keeps the
// reflection coefficients below 1 there. A silent or non-finite edge gives none.
std::vector<double> Burg(const std::vector<double>& x, size_t Order) {
  const size_t N = x.size();
  std::vector<double> a(Order + 1, 0.0);
  a[0] = 1;
  std::vector<double> f(x), b(x);
  double Energy = 0;
  for (const double v : x) Energy += v * v;
  const double Floor = Energy * 1e-12;
  for (size_t k = 0; k < Order; ++k) {
    double Num = 0, D = Floor;
    for (size_t n = 0; n + k + 1 < N; ++n) {
      Num += f[n + k + 1] * b[n];
      D += f[n + k + 1] * f[n + k + 1] + b[n] * b[n];
    }
    if (!(D > 0) || !std::isfinite(D)) break;
    const double Mu = -2 * Num / D;
    if (!(std::abs(Mu) < 1)) break;
    for (size_t n = 0; n <= (k + 1) / 2; ++n) {
      const double t1 = a[n] + Mu * a[k + 1 - n], t2 = a[k + 1 - n] + Mu * a[n];
      a[n] = t1;
      a[k + 1 - n] = t2;
    }
    for (size_t n = 0; n + k + 1 < N; ++n) {
      const double t1 = f[n + k + 1] + Mu * b[n], t2 = b[n] + Mu * f[n + k + 1];
      f[n + k + 1] = t1;
      b[n] = t2;
    }
  }
  return a;
}

}  // namespace

TExtrapolation::TExtrapolation(std::span<const float> Edge) {
  std::vector<double> x(Edge.begin(), Edge.end());
  for (const double v : x) {
    if (!std::isfinite(v)) return;  // nothing to carry on: silence
    Peak = std::max(Peak, std::abs(v));
  }
  const size_t Order = std::min(MaxOrder, x.size() / 2);
  if (Order == 0 || Peak == 0) return;
  Coefficients = Burg(x, Order);
  History.assign(x.end() - static_cast<std::ptrdiff_t>(Order), x.end());
}

float TExtrapolation::Next() {
  const size_t Order = History.size();
  if (Order == 0) return 0;
  double y = 0;
  // History[(At + i) % Order] is x[n - Order + i].
  for (size_t i = 0; i < Order; ++i) y -= Coefficients[Order - i] * History[(At + i) % Order];
  y = std::clamp(y, -2 * Peak, 2 * Peak);
  History[At] = y;
  At = (At + 1) % Order;
  return static_cast<float>(y);
}
