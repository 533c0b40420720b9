#pragma once

// Segment lists for the segment index tests, and the brute-force scan the
// index must agree with.

#include <random>
#include <vector>

#include "ui/voicemap/SegmentIndex.h"

namespace morvanta::test {

using Segment = SegmentIndex::Segment;
using P = juce::Point<float>;

// Owners are just distinct addresses.
inline const void* owner(int k) {
  static const char owners[64] = {};
  return owners + k;
}

// The ray query done by scanning every finite segment.
inline SegmentIndex::RayHits bruteForce(const std::vector<Segment>& segments, P o, P d, const void* queryOwner,
                                        SegmentIndex::RayHits hits = {}) {
  for (const Segment& s : segments) {
    if (!std::isfinite(s.a.x + s.a.y + s.b.x + s.b.y)) continue;
    float t = 0, u = 0;
    if (!SegmentIndex::intersect(o, d, s.a, s.b, t, u) || !(u >= 0 && u <= 1 && t > 0)) continue;
    if (s.owner == queryOwner) {
      hits.nearest = std::min(hits.nearest, t);
    } else if (t < hits.nearestForeign || (t == hits.nearestForeign && s.index < hits.foreignIndex)) {
      hits.nearestForeign = t;
      hits.foreignIndex = s.index;
      hits.nearest = std::min(hits.nearest, t);
    }
  }
  return hits;
}

// `count` random segments in -2..2 (lengths up to 0.6), owners 0..7.
inline std::vector<Segment> randomSegments(std::mt19937& random, int count) {
  std::uniform_real_distribution<float> place(-2, 2), step(-0.3f, 0.3f);
  std::uniform_int_distribution<int> owners(0, 7);
  std::vector<Segment> segments;
  for (int i = 0; i < count; ++i) {
    const P a(place(random), place(random));
    segments.push_back({a, a + P(step(random), step(random)), owner(owners(random)), i});
  }
  return segments;
}

}  // namespace morvanta::test
