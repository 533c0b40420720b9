#include "engine/modelwriter/AnalyticSlopeWarp.h"

#include <algorithm>
#include <cmath>

#include "engine/modelwriter/AnalyticVoiceModel.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta::analytic {
namespace {

// Solves the small dense system a x = y (n x n, row-major) in place by
// Gaussian elimination with partial pivoting; y holds x on return.
void solve(std::vector<double> a, std::vector<double>& y, int n) {
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[static_cast<std::size_t>(r * n + c)]) > std::fabs(a[static_cast<std::size_t>(pivot * n + c)]))
        pivot = r;
    for (int k = 0; k < n; ++k)
      std::swap(a[static_cast<std::size_t>(c * n + k)], a[static_cast<std::size_t>(pivot * n + k)]);
    std::swap(y[static_cast<std::size_t>(c)], y[static_cast<std::size_t>(pivot)]);
    const double d = a[static_cast<std::size_t>(c * n + c)];
    ENGINE_CHECK(std::fabs(d) > 1e-12, "singular trend basis");
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[static_cast<std::size_t>(r * n + c)] / d;
      if (f == 0.0) continue;
      for (int k = c; k < n; ++k) a[static_cast<std::size_t>(r * n + k)] -= f * a[static_cast<std::size_t>(c * n + k)];
      y[static_cast<std::size_t>(r)] -= f * y[static_cast<std::size_t>(c)];
    }
  }
  for (int c = 0; c < n; ++c) y[static_cast<std::size_t>(c)] /= a[static_cast<std::size_t>(c * n + c)];
}

}  // namespace

std::vector<double> slopeTrendMatrix(const SlopeTrend& trend) {
  ENGINE_CHECK(trend.order >= 0 && trend.lowHz < trend.highHz, "bad slope trend");
  const int n = trend.order + 1;
  // The basis: powers of u, log frequency scaled to [-1, 1] over the fitted
  // range and held at its ends outside it.
  const double lo = std::log(trend.lowHz), hi = std::log(trend.highHz);
  std::vector<double> basis(static_cast<std::size_t>(kBands) * n);
  std::vector<bool> fitted(kBands);
  for (int b = 0; b < kBands; ++b) {
    const double l = std::log(melCentre(b));
    fitted[static_cast<std::size_t>(b)] = l >= lo && l <= hi;
    const double u = 2.0 * (std::clamp(l, lo, hi) - lo) / (hi - lo) - 1.0;
    double p = 1.0;
    for (int j = 0; j < n; ++j, p *= u) basis[static_cast<std::size_t>(b * n + j)] = p;
  }
  // Normal equations over the fitted bands: G c = B^T E, then T = B G^-1 B^T.
  std::vector<double> gram(static_cast<std::size_t>(n) * n, 0.0);
  for (int b = 0; b < kBands; ++b) {
    if (!fitted[static_cast<std::size_t>(b)]) continue;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        gram[static_cast<std::size_t>(i * n + j)] +=
            basis[static_cast<std::size_t>(b * n + i)] * basis[static_cast<std::size_t>(b * n + j)];
  }
  std::vector<double> t(static_cast<std::size_t>(kBands) * kBands, 0.0);
  for (int k = 0; k < kBands; ++k) {
    if (!fitted[static_cast<std::size_t>(k)]) continue;
    // Column k of T: the trend of a unit impulse at band k.
    std::vector<double> c(basis.begin() + static_cast<std::ptrdiff_t>(k) * n,
                          basis.begin() + static_cast<std::ptrdiff_t>(k + 1) * n);
    solve(gram, c, n);
    for (int b = 0; b < kBands; ++b) {
      double v = 0.0;
      for (int j = 0; j < n; ++j) v += basis[static_cast<std::size_t>(b * n + j)] * c[static_cast<std::size_t>(j)];
      t[static_cast<std::size_t>(b) * kBands + k] = v;
    }
  }
  return t;
}

std::vector<double> slopeKeepingWarpMatrix(double alpha, const SlopeTrend& trend) {
  const std::vector<double> t = slopeTrendMatrix(trend), w = warpMatrix(alpha);
  const std::size_t n = kBands;
  // Warp_α (I − T) + T.
  std::vector<double> m(n * n, 0.0);
  for (std::size_t b = 0; b < n; ++b)
    for (std::size_t k = 0; k < n; ++k) {
      double v = w[b * n + k] + t[b * n + k];
      for (std::size_t j = 0; j < n; ++j) v -= w[b * n + j] * t[j * n + k];
      m[b * n + k] = v;
    }
  return m;
}

}  // namespace morvanta::analytic
