/*
 * Respaces the frames of a trajectory along a fitted curve, working on a copy of their positions.
 * The frames are written only at the very end, so a failed fit leaves them untouched.
 */
#include "ui/voicemap/TrajectoryResampler.h"

#include <cmath>

#include "engine/tensor/numeric/EndpointCurveFit.h"

namespace morvanta {
namespace {

constexpr float regularisation = 0.03f;
constexpr float shortestSpacing = 0.06f;
constexpr float longestSpacing = 0.1f;
constexpr float noLength = 1e-9f;

}  // namespace

void resampleTrajectory(std::vector<PointItem>& frames) {
  const auto n = static_cast<Eigen::Index>(frames.size());
  if (n == 0) return;
  Eigen::VectorXf fractions(n);
  // A single frame has no k / (n - 1), which would be 0/0.
  if (n == 1) {
    fractions(0) = 1.0f;
  } else {
    for (Eigen::Index k = 0; k < n; ++k) fractions(k) = static_cast<float>(k) / static_cast<float>(n - 1);
    fractions(n - 1) = 1.0f;
  }
  Eigen::MatrixXf samples(n, 2);
  for (Eigen::Index k = 0; k < n; ++k) samples.row(k) = frames[static_cast<std::size_t>(k)].position.transpose();

  const EndpointCurveFit fit = fitEndpointCurves(fractions, samples, regularisation);
  float length = 0.0f;
  const Eigen::VectorXf parameters = arcLengthParameters(fit, length, fractions);
  Eigen::MatrixXf resampled = evaluateEndpointCurves(fit, parameters);
  if (!resampled.allFinite()) return;  // keep the frames where they are

  const float spacing = length / static_cast<float>(n);
  // Keeps a curve of almost no length from being blown up by a huge factor.
  if (std::isfinite(spacing) && spacing > noLength) {
    float factor = 1.0f;
    // Ten frames on a length of 0.4 have spacing 0.04 and grow by 1.5; on a length of 2 they have
    // 0.2 and shrink by half.
    if (spacing < shortestSpacing) factor = shortestSpacing / spacing;
    if (spacing > longestSpacing) factor = longestSpacing / spacing;
    if (factor != 1.0f) {
      // Held in its own vector, because the next statement overwrites the matrix it comes from.
      const Eigen::RowVector2f mean = resampled.colwise().mean();
      resampled = ((resampled.rowwise() - mean) * factor).rowwise() + mean;
    }
  }
  for (Eigen::Index k = 0; k < n; ++k) frames[static_cast<std::size_t>(k)].position = resampled.row(k).transpose();
}

}  // namespace morvanta
