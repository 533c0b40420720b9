/*
 * Keeps the probe within the map and converts between map units and pixels. The two conversions
 * use the same scale, so they undo each other when given the same size and zoom.
 */
#include "ui/voicemap/MapView.h"

#include <algorithm>
#include <cmath>

#include "processor/MapGeometry.h"
#include "ui/voicemap/MapItem.h"

namespace morvanta::mapview {

juce::Point<float> clampProbe(juce::Point<float> probe) {
  // This test must come first: std::clamp would hand a NaN back unchanged, and an infinite value
  // would end up on the edge instead of at the origin.
  if (!std::isfinite(probe.x) || !std::isfinite(probe.y)) return {};
  return {std::clamp(probe.x, -maxProbeX, maxProbeX), std::clamp(probe.y, -maxProbeY, maxProbeY)};
}

float zoomAt(juce::Point<float> probe) {
  return static_cast<float>(mapgeometry::edgeScale(static_cast<double>(probe.x), static_cast<double>(probe.y)));
}

juce::Point<float> mapToPixel(juce::Point<int> size, juce::Point<float> point, float k) {
  // The shorter side sets the scale: for 800 x 600 and k = 1, s is 300 and the point (1, 1) lands
  // on pixel (700, 0).
  const float s = static_cast<float>(std::min(size.x, size.y)) * 0.5f * k;
  return {static_cast<float>(size.x) * 0.5f + point.x * s, static_cast<float>(size.y) * 0.5f - point.y * s};
}

juce::Point<float> pixelToMap(juce::Point<int> size, juce::Point<float> pixel, float k) {
  // Here s is a divisor, so both sides of the image and k must be non-zero.
  const float s = static_cast<float>(std::min(size.x, size.y)) * 0.5f * k;
  return {(pixel.x - static_cast<float>(size.x) * 0.5f) / s, (static_cast<float>(size.y) * 0.5f - pixel.y) / s};
}

std::vector<juce::Point<float>> itemPositions(const MapItem& item) {
  const Eigen::MatrixX2f places = item.displayPositions();
  std::vector<juce::Point<float>> points;
  points.reserve(static_cast<std::size_t>(places.rows()));
  for (Eigen::Index i = 0; i < places.rows(); ++i) points.emplace_back(places(i, 0), places(i, 1));
  return points;
}

}  // namespace morvanta::mapview
