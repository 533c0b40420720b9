#include "ui/voicemap/ReachMask.h"

// Built with cimg_display=0 and cimg_use_png (the morvanta_cimg target).
#include <CImg.h>

#include <algorithm>
#include <cmath>

#include "ui/voicemap/MapView.h"
#include "ui/voicemap/ReachBuilder.h"

namespace morvanta {
namespace {

using Point = juce::Point<float>;

// Far enough that the straight edges between horizon pieces (at most a
// quarter of pi apart) stay beyond every corner of the image.
float horizonFor(Point q, juce::Point<int> size, float zoom) {
  float farthest = 0.0f;
  for (const Point corner : {Point(0, 0), Point(static_cast<float>(size.x), 0), Point(0, static_cast<float>(size.y)),
                             Point(static_cast<float>(size.x), static_cast<float>(size.y))})
    farthest = std::max(farthest, q.getDistanceFrom(mapview::pixelToMap(size, corner, zoom)));
  return 1.5f * farthest + 0.1f;
}

void drawPolygon(cimg_library::CImg<std::uint8_t>& mask, const std::vector<ReachSector>& outline, Point q,
                 juce::Point<int> size, float zoom) {
  std::vector<int> xs, ys;
  xs.reserve(2 * outline.size());
  ys.reserve(2 * outline.size());
  const auto add = [&](float angle, float radius) {
    const Point vertex = q + Point(std::cos(angle - juce::MathConstants<float>::halfPi),
                                   std::sin(angle - juce::MathConstants<float>::halfPi)) *
                                 radius;
    const Point pixel = mapview::mapToPixel(size, vertex, zoom) - Point(0.5f, 0.5f);
    const int x = static_cast<int>(std::lround(pixel.x)), y = static_cast<int>(std::lround(pixel.y));
    if (!xs.empty() && xs.back() == x && ys.back() == y) return;  // the same pixel again
    xs.push_back(x);
    ys.push_back(y);
  };
  for (const ReachSector& sector : outline) {
    add(sector.a1, sector.r1);
    add(sector.a2, sector.r2);
  }
  while (xs.size() > 1 && xs.back() == xs.front() && ys.back() == ys.front()) {
    xs.pop_back();
    ys.pop_back();
  }
  if (xs.size() < 3) return;  // no area
  cimg_library::CImg<int> points(static_cast<unsigned>(xs.size()), 2);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    points(static_cast<unsigned>(i), 0) = xs[i];
    points(static_cast<unsigned>(i), 1) = ys[i];
  }
  const std::uint8_t colour = 255;
  mask.draw_polygon(points, &colour, reachPolygonOpacity);
}

}  // namespace

std::vector<std::uint8_t> drawReachMask(const MapScene& scene, int width, int height) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  cimg_library::CImg<std::uint8_t> mask(bytes.data(), static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 1,
                                        true);
  const juce::Point<int> size(width, height);
  for (int k = 0; k < reachDirections; ++k) {
    const double theta = k / static_cast<double>(reachDirections) * juce::MathConstants<double>::twoPi;
    const Point onCircle =
        scene.probe +
        Point(static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))) * scene.probeRadius;
    Point pixel = mapview::mapToPixel(size, onCircle, scene.zoom);
    pixel = {std::clamp(pixel.x, 0.0f, static_cast<float>(width)),
             std::clamp(pixel.y, 0.0f, static_cast<float>(height))};
    const Point q = mapview::pixelToMap(size, pixel, scene.zoom);
    const std::vector<ReachSector> outline = buildReach(q, scene.segments, horizonFor(q, size, scene.zoom));
    drawPolygon(mask, outline, q, size, scene.zoom);
  }
  return bytes;
}

}  // namespace morvanta
