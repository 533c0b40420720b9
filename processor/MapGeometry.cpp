#include "processor/MapGeometry.h"

#include <algorithm>

namespace morvanta::mapgeometry {
namespace {

constexpr double scaleHalfWidth = 1.9964285714285717;
constexpr double scaleHalfHeight = 1.4300000000000002;
constexpr double scaleBand = 0.7;  // how far inside the rectangle the scale-down starts

}  // namespace

juce::Point<double> clampToMap(juce::Point<double> position) {
  return {std::clamp(position.x, -maxX, maxX), std::clamp(position.y, -maxY, maxY)};
}

float normalisedFromMap(double coordinate) { return static_cast<float>(coordinate * 0.25 + 0.5); }

double mapFromNormalised(float normalised) { return (static_cast<double>(normalised) - 0.5) * 4.0; }

double edgeScale(double x, double y) {
  // The distance to the border inside the rectangle, 0 outside it: the probe
  // reaches beyond the border, and the scale must not fall further there.
  const double d =
      std::max(0.0, std::min({scaleHalfWidth - x, x + scaleHalfWidth, scaleHalfHeight - y, y + scaleHalfHeight}));
  return 1.0 / (1.3 - 0.30000000000000004 * std::min(d, scaleBand) / scaleBand);
}

double clampProbeRadius(double radius) {
  return radius < minProbeRadius ? minProbeRadius : std::min(radius, maxProbeRadius);
}

}  // namespace morvanta::mapgeometry
