#include "ui/voicemap/ReachMask.h"

// Built with cimg_display=0 and cimg_use_png (the morvanta_cimg target).
#include <CImg.h>

#include <algorithm>
#include <array>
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

// The outline as polygon vertices in image pixels (each vertex's pixel minus
// half a pixel, rounded; repeats of one pixel dropped). Empty when fewer than
// three vertices are left: no area.
cimg_library::CImg<int> polygonOf(const std::vector<ReachSector>& outline, Point q, juce::Point<int> size, float zoom) {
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
  cimg_library::CImg<int> points;
  if (xs.size() < 3) return points;
  points.assign(static_cast<unsigned>(xs.size()), 2);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    points(static_cast<unsigned>(i), 0) = xs[i];
    points(static_cast<unsigned>(i), 1) = ys[i];
  }
  return points;
}

// The mask value of a pixel that k of the polygons cover: each one blends
// in as value (1 - opacity) + 255 opacity, truncated, which depends on the
// pixel's value alone. Worked out once with the image library's own blend.
const std::array<std::uint8_t, reachDirections + 1>& valueUnderPolygons() {
  static const auto table = [] {
    std::array<std::uint8_t, reachDirections + 1> values{};
    cimg_library::CImg<std::uint8_t> pixel(4, 4, 1, 1, 0);
    cimg_library::CImg<int> square(4, 2);
    const int corners[4][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    for (unsigned i = 0; i < 4; ++i) {
      square(i, 0) = corners[i][0];
      square(i, 1) = corners[i][1];
    }
    const std::uint8_t colour = 255;
    for (std::size_t k = 1; k < values.size(); ++k) {
      pixel.draw_polygon(square, &colour, reachPolygonOpacity);
      values[k] = pixel(1, 1);
    }
    return values;
  }();
  return table;
}

// The 16 reach polygons (outlines seen from points Q around the probe's
// circle, clamped onto the image), in order.
template <typename Draw>
void forEachReachPolygon(const MapScene& scene, juce::Point<int> size, Draw draw) {
  for (int k = 0; k < reachDirections; ++k) {
    const double theta = k / static_cast<double>(reachDirections) * juce::MathConstants<double>::twoPi;
    const Point onCircle =
        scene.probe +
        Point(static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))) * scene.probeRadius;
    Point pixel = mapview::mapToPixel(size, onCircle, scene.zoom);
    pixel = {std::clamp(pixel.x, 0.0f, static_cast<float>(size.x)),
             std::clamp(pixel.y, 0.0f, static_cast<float>(size.y))};
    const Point q = mapview::pixelToMap(size, pixel, scene.zoom);
    const cimg_library::CImg<int> points =
        polygonOf(buildReach(q, scene.segments, horizonFor(q, size, scene.zoom)), q, size, scene.zoom);
    if (!points.is_empty()) draw(points);
  }
}

}  // namespace

std::vector<std::uint8_t> drawReachMask(const MapScene& scene, int width, int height, ReachMaskDrawing drawing) {
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> bytes(pixels, 0);
  const juce::Point<int> size(width, height);
  const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  if (drawing == ReachMaskDrawing::blendEachPolygon) {
    cimg_library::CImg<std::uint8_t> mask(bytes.data(), w, h, 1, 1, true);
    const std::uint8_t colour = 255;
    forEachReachPolygon(scene, size,
                        [&](const auto& points) { mask.draw_polygon(points, &colour, reachPolygonOpacity); });
    return bytes;
  }
  // Count the polygons over each pixel (each drawn opaque into a layer, added
  // and drawn out again), then look the blended value up: the same bytes as
  // blending polygon after polygon, for a fraction of the work.
  std::vector<std::uint8_t> counts(pixels, 0);
  cimg_library::CImg<std::uint8_t> layer(w, h, 1, 1, 0);
  const std::uint8_t one = 1, zero = 0;
  forEachReachPolygon(scene, size, [&](const cimg_library::CImg<int>& points) {
    layer.draw_polygon(points, &one, 1.0f);
    const int top = std::max(0, points.get_shared_row(1).min()),
              bottom = std::min(height - 1, points.get_shared_row(1).max());
    if (bottom < top) return;
    const std::uint8_t* __restrict from = layer.data() + static_cast<std::size_t>(top) * w;
    std::uint8_t* __restrict to = counts.data() + static_cast<std::size_t>(top) * w;
    const std::size_t n = static_cast<std::size_t>(bottom - top + 1) * w;
    for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<std::uint8_t>(to[i] + from[i]);
    layer.draw_polygon(points, &zero, 1.0f);
  });
  const auto& values = valueUnderPolygons();
  for (std::size_t i = 0; i < pixels; ++i) bytes[i] = values[counts[i]];
  return bytes;
}

}  // namespace morvanta
