#include "ui/voicemap/ReachBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/voicemap/SegmentIndex.h"

namespace morvanta {
namespace {

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float widestHorizonPiece = pi / 4.0f;

using Point = juce::Point<float>;

// One segment's angular span as seen from Q (ends relative to Q, ordered by
// angle); a segment across the seam behind Q gives two.
struct Span {
  float a1, a2, r1, r2;
  Point p1, p2;
};

float angleOf(Point p) { return std::atan2(p.x, -p.y); }

Point directionAt(float angle) { return {std::sin(angle), -std::cos(angle)}; }

// The distance from Q at which the ray at `angle` meets the span's segment.
float radiusAt(const Span& span, float angle) {
  if (angle == span.a1) return span.r1;
  if (angle == span.a2) return span.r2;
  float t = 0.0f, u = 0.0f;
  if (SegmentIndex::intersect({}, directionAt(angle), span.p1, span.p2, t, u) && t > 0.0f && std::isfinite(t)) return t;
  // Rounding at a grazing angle: interpolate between the ends.
  const float width = span.a2 - span.a1;
  return width > 0.0f ? span.r1 + (span.r2 - span.r1) * (angle - span.a1) / width : span.r1;
}

std::vector<Span> spansAround(Point q, std::span<const MapScene::Segment> segments) {
  std::vector<Span> spans;
  for (const auto& segment : segments) {
    Point p1 = segment.a - q, p2 = segment.b - q;
    float a1 = angleOf(p1), a2 = angleOf(p2);
    float r1 = std::hypot(p1.x, p1.y), r2 = std::hypot(p2.x, p2.y);
    if (!std::isfinite(a1 + a2 + r1 + r2) || (r1 == 0.0f && r2 == 0.0f)) continue;
    if (a2 < a1) {
      std::swap(a1, a2);
      std::swap(r1, r2);
      std::swap(p1, p2);
    }
    if (a2 - a1 > pi) {
      // Across the seam behind Q: from the larger angle up to pi, and from -pi
      // up to the smaller one, meeting at the ray at angle pi.
      float t = 0.0f, u = 0.0f;
      float seam = std::min(r1, r2);
      if (SegmentIndex::intersect({}, directionAt(pi), p1, p2, t, u) && t > 0.0f && std::isfinite(t)) seam = t;
      spans.push_back({a2, pi, r2, seam, p1, p2});
      spans.push_back({-pi, a1, seam, r1, p1, p2});
    } else {
      spans.push_back({a1, a2, r1, r2, p1, p2});
    }
  }
  return spans;
}

void closeWithHorizon(std::vector<ReachSector>& outline, float from, float to, float horizon) {
  if (!(horizon > 0.0f) || !(to > from)) return;
  const int pieces = std::max(1, static_cast<int>(std::ceil((to - from) / widestHorizonPiece)));
  for (int k = 0; k < pieces; ++k) {
    const float a1 = from + (to - from) * static_cast<float>(k) / static_cast<float>(pieces);
    const float a2 = k + 1 == pieces ? to : from + (to - from) * static_cast<float>(k + 1) / static_cast<float>(pieces);
    outline.push_back({a1, a2, horizon, horizon});
  }
}

}  // namespace

std::vector<ReachSector> buildReach(Point q, std::span<const MapScene::Segment> segments, float horizon) {
  std::vector<Span> spans = spansAround(q, segments);
  std::vector<ReachSector> outline;
  if (spans.empty()) return outline;
  std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.a1 < y.a1; });

  std::vector<float> bounds;
  bounds.reserve(2 * spans.size());
  for (const Span& s : spans) {
    bounds.push_back(s.a1);
    bounds.push_back(s.a2);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

  // Sweep over the intervals between consecutive bounds; within one, the
  // spans that cover it do not change, and the nearest of them is the outline.
  closeWithHorizon(outline, -pi, bounds.front(), horizon);
  std::vector<std::size_t> active;
  std::size_t next = 0;
  std::size_t previousWinner = std::numeric_limits<std::size_t>::max();
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    const float lo = bounds[k], hi = bounds[k + 1];
    while (next < spans.size() && spans[next].a1 <= lo) active.push_back(next++);
    std::erase_if(active, [&](std::size_t i) { return spans[i].a2 <= lo; });
    const float middle = 0.5f * (lo + hi);
    std::size_t winner = std::numeric_limits<std::size_t>::max();
    float nearest = std::numeric_limits<float>::infinity();
    for (const std::size_t i : active) {
      const float r = radiusAt(spans[i], middle);
      if (r < nearest) {
        nearest = r;
        winner = i;
      }
    }
    if (winner == std::numeric_limits<std::size_t>::max()) {
      closeWithHorizon(outline, lo, hi, horizon);
    } else if (winner == previousWinner && !outline.empty() && outline.back().a2 == lo) {
      outline.back().a2 = hi;
      outline.back().r2 = radiusAt(spans[winner], hi);
    } else {
      outline.push_back({lo, hi, radiusAt(spans[winner], lo), radiusAt(spans[winner], hi)});
    }
    previousWinner = winner;
  }
  closeWithHorizon(outline, bounds.back(), pi, horizon);
  return outline;
}

}  // namespace morvanta
