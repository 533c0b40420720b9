#include "engine/modelwriter/AnalyticSlopeWarp.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "engine/modelwriter/AnalyticVoiceModel.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta::analytic {

std::vector<double> slopeTrendMatrix(const SlopeTrend& trend) {
  ENGINE_CHECK(trend.order >= 0 && trend.lowHz < trend.highHz, "bad slope trend");
  const int n = trend.order + 1;
  // The basis: powers of u, log frequency scaled to [-1, 1] over the fitted
  // range and held at its ends outside it. Only the fitted bands' rows enter
  // the fit.
  const double lo = std::log(trend.lowHz), hi = std::log(trend.highHz);
  Eigen::MatrixXd basis(kBands, n), fitted = Eigen::MatrixXd::Zero(kBands, n);
  for (int b = 0; b < kBands; ++b) {
    const double l = std::log(melCentre(b));
    const double u = 2.0 * (std::clamp(l, lo, hi) - lo) / (hi - lo) - 1.0;
    double p = 1.0;
    for (int j = 0; j < n; ++j, p *= u) basis(b, j) = p;
    if (l >= lo && l <= hi) fitted.row(b) = basis.row(b);
  }
  // Least squares over the fitted bands: T = B (F^T F)^-1 F^T, column k the
  // trend of a unit impulse at band k (0 for bands outside the fit).
  const auto gram = (fitted.transpose() * fitted).eval().colPivHouseholderQr();
  ENGINE_CHECK(gram.isInvertible(), "singular trend basis");
  const Eigen::MatrixXd t = basis * gram.solve(fitted.transpose());
  std::vector<double> out(static_cast<std::size_t>(kBands) * kBands);
  for (int b = 0; b < kBands; ++b)
    for (int k = 0; k < kBands; ++k) out[static_cast<std::size_t>(b) * kBands + k] = t(b, k);
  return out;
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
