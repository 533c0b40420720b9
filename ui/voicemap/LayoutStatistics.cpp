/*
 * Centres and scales the entries' points in a local matrix and writes only the resulting
 * statistics to the transform, leaving the points themselves untouched.
 */
#include "ui/voicemap/LayoutStatistics.h"

#include <cmath>

#include "ui/voicemap/MapTransformView.h"

namespace morvanta {

int computeLayoutStatistics(std::span<const MapEntry> entries, MapTransform& transform) {
  using namespace transformview;
  const auto n = static_cast<Eigen::Index>(entries.size());
  Eigen::MatrixX4f x(n, 4);
  for (Eigen::Index i = 0; i < n; ++i) x.row(i) = entries[static_cast<std::size_t>(i)].point->point().transpose();

  // The column means of no points would be 0/0.
  const Eigen::Vector4f negatedMean =
      n > 0 ? Eigen::Vector4f(-x.colwise().mean().transpose()) : Eigen::Vector4f::Zero();
  mean(transform) = negatedMean;
  x.rowwise() += negatedMean.transpose();

  if (n > 1) {
    // The squares run over all 4n values, hence both divisions. The 0.001 keeps the scale finite
    // when the points coincide, at about 31.6.
    const float s = 1.0f / std::sqrt(x.squaredNorm() / static_cast<float>(n) / 4.0f + 0.001f);
    scale(transform).setConstant(s);
    x *= s;
    covariance(transform) = x.transpose() * x / static_cast<float>(n);
  } else {
    covariance(transform).setIdentity();
    axis1(transform) = Eigen::Vector4f::UnitX();
    axis2(transform) = Eigen::Vector4f::UnitY();
    scale(transform).setOnes();
  }
  return static_cast<int>(n);
}

}  // namespace morvanta
