/*
 * Builds a flat bounding-box tree over line segments and walks it to find the nearest hits of a
 * ray. The constructor filters the segments and build() splits them recursively, appending nodes
 * to one list and leaf segments to four parallel lists. A query enters at node 0, the root, and
 * descends only into boxes that the ray reaches before the hits found so far. Those hits live in
 * the caller's RayHits, which both bounds the search and carries the result, so a query changes
 * nothing in the tree.
 */
#include "ui/voicemap/SegmentIndex.h"

#include <algorithm>
#include <cmath>

namespace morvanta {
namespace {

bool isFinite(juce::Point<float> p) { return std::isfinite(p.x) && std::isfinite(p.y); }

float cross(juce::Point<float> a, juce::Point<float> b) { return a.x * b.y - a.y * b.x; }

// Entry and exit of the ray along one axis; a ray parallel to the axis's
// slab is inside it everywhere or nowhere.
bool slab(float origin, float inverse, float lo, float hi, float& entry, float& exit) {
  // An infinite inverse has to be handled apart: with the origin exactly on lo, the product below
  // would be 0 times infinity, a NaN. entry and exit stay untouched, so the other axis alone
  // decides them.
  if (std::isinf(inverse)) return origin >= lo && origin <= hi;
  const float t1 = (lo - origin) * inverse;
  const float t2 = (hi - origin) * inverse;
  entry = std::max(entry, std::min(t1, t2));
  exit = std::min(exit, std::max(t1, t2));
  return true;
}

}  // namespace

SegmentIndex::SegmentIndex(std::span<const Segment> segments) {
  std::vector<int> ids;
  ids.reserve(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i)
    if (isFinite(segments[i].a) && isFinite(segments[i].b)) ids.push_back(static_cast<int>(i));
  // With nothing left, nodes_ stays empty and query() answers 0 without looking for a root.
  if (ids.empty()) return;
  starts_.reserve(ids.size());
  ends_.reserve(ids.size());
  owners_.reserve(ids.size());
  indices_.reserve(ids.size());
  build(ids, segments, 0);
}

SegmentIndex::Box SegmentIndex::boxOf(std::span<const int> ids, std::span<const Segment> segments) {
  float minX = std::numeric_limits<float>::infinity(), minY = minX;
  float maxX = -minX, maxY = -minX;
  for (const int id : ids) {
    const Segment& s = segments[static_cast<std::size_t>(id)];
    minX = std::min({minX, s.a.x, s.b.x});
    maxX = std::max({maxX, s.a.x, s.b.x});
    minY = std::min({minY, s.a.y, s.b.y});
    maxY = std::max({maxY, s.a.y, s.b.y});
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

// Appends the node for ids and then its subtree, and answers the node's index. The node goes in as
// a leaf before its children exist, so a parent precedes its children and the first call makes
// node 0. ids must not be empty, and its contents are used up when the node is split.
int SegmentIndex::build(std::vector<int>& ids, std::span<const Segment> segments, int depth) {
  depth_ = std::max(depth_, depth);
  const int self = static_cast<int>(nodes_.size());
  const Box box = boxOf(ids, segments);
  nodes_.push_back({padded(box), true, 0, 0});

  std::vector<int> lower, upper;
  const bool splittable = ids.size() >= 4 && depth < maxDepth && (box.width > 0.0f || box.height > 0.0f);
  if (splittable) {
    const bool acrossX = box.width > box.height;
    // The split uses the unpadded box. For minX 0 and width 10 the middle is 5: a segment from x 4
    // to x 8 has its centre at 6 and goes to upper, as does one centred exactly on 5.
    const float middle = acrossX ? box.minX + 0.5f * box.width : box.minY + 0.5f * box.height;
    for (const int id : ids) {
      const Segment& s = segments[static_cast<std::size_t>(id)];
      const float centre = acrossX ? 0.5f * (s.a.x + s.b.x) : 0.5f * (s.a.y + s.b.y);
      (centre < middle ? lower : upper).push_back(id);
    }
  }
  // Both lists are empty when no split was tried; one is empty when the centres all fall on the
  // same side, as with segments crossing at one shared midpoint. Splitting further would then
  // repeat the same set.
  if (lower.empty() || upper.empty()) {  // a leaf
    nodes_[static_cast<std::size_t>(self)].first = static_cast<int>(owners_.size());
    for (const int id : ids) {
      const Segment& s = segments[static_cast<std::size_t>(id)];
      starts_.push_back(s.a);
      ends_.push_back(s.b);
      owners_.push_back(s.owner);
      indices_.push_back(s.index);
    }
    nodes_[static_cast<std::size_t>(self)].second = static_cast<int>(owners_.size());
    return self;
  }
  // The ids now live in lower and upper, so this list's memory is given back before the recursion
  // goes deeper.
  ids.clear();
  ids.shrink_to_fit();
  const int first = build(lower, segments, depth + 1);
  const int second = build(upper, segments, depth + 1);
  // Fetched only now, by index: the recursive calls append to nodes_ and may move its storage,
  // which would leave an earlier reference dangling.
  Node& node = nodes_[static_cast<std::size_t>(self)];
  node.leaf = false;
  node.first = first;
  node.second = second;
  return self;
}

SegmentIndex::Box SegmentIndex::padded(const Box& box) {
  // A ray that meets a segment exactly at a corner of the box (or a box of no
  // height, for a horizontal segment) must not miss it by rounding.
  const float pad = 1e-6f * (1.0f + std::max({std::abs(box.minX), std::abs(box.minY), box.width, box.height}));
  return {box.minX - pad, box.minY - pad, box.width + 2.0f * pad, box.height + 2.0f * pad};
}

// Crossing o + t d = a + u e with e removes u, and crossing it with d removes t. For o (0, 0), d
// (1, 0), a (2, -1) and b (2, 3), the denominator is 4, t is 8 / 4 = 2 and u is 1 / 4, which is
// the point (2, 0).
bool SegmentIndex::intersect(Point o, Point d, Point a, Point b, float& t, float& u) {
  const Point e = b - a;
  const float denominator = cross(d, e);
  if (denominator == 0.0f || !std::isfinite(denominator)) return false;
  const Point w = a - o;
  t = cross(w, e) / denominator;
  u = cross(w, d) / denominator;
  return true;
}

inline bool SegmentIndex::enters(const Box& box, Point o, Point inverse, float limit, float& entry) {
  entry = -std::numeric_limits<float>::infinity();
  float exit = std::numeric_limits<float>::infinity();
  if (!slab(o.x, inverse.x, box.minX, box.minX + box.width, entry, exit)) return false;
  if (!slab(o.y, inverse.y, box.minY, box.minY + box.height, entry, exit)) return false;
  // Only the half-line t > 0 counts, and nothing beyond the hits so far can
  // change them.
  return entry <= exit && exit >= 0.0f && entry <= limit;
}

int SegmentIndex::query(Point o, Point d, const void* owner, RayHits& hits) const {
  return query(o, d, {1.0f / d.x, 1.0f / d.y}, owner, hits);
}

int SegmentIndex::query(Point o, Point d, Point inverse, const void* owner, RayHits& hits) const {
  if (nodes_.empty() || !isFinite(o) || !isFinite(d)) return 0;
  float entry = 0.0f;
  if (!enters(nodes_[0].box, o, inverse, std::max(hits.nearest, hits.nearestForeign), entry)) return 0;
  return queryFrom(0, o, d, inverse, owner, hits);
}

int SegmentIndex::queryFrom(int index, Point o, Point d, Point inverse, const void* owner, RayHits& hits) const {
  int tested = 0;
  for (;;) {
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    if (node.leaf) {
      for (int i = node.first; i < node.second; ++i) {
        const auto k = static_cast<std::size_t>(i);
        ++tested;
        float t = 0.0f, u = 0.0f;
        // The ranges are written as a negated condition so that a NaN in t or u also skips the
        // segment.
        if (!intersect(o, d, starts_[k], ends_[k], t, u) || !(u >= 0.0f && u <= 1.0f && t > 0.0f)) continue;
        // A foreign hit lowers nearest as well, so hits that start at infinity keep nearest no
        // greater than nearestForeign.
        if (owners_[k] == owner) {
          hits.nearest = std::min(hits.nearest, t);
        } else if (t < hits.nearestForeign || (t == hits.nearestForeign && indices_[k] < hits.foreignIndex)) {
          hits.nearestForeign = t;
          hits.foreignIndex = indices_[k];
          hits.nearest = std::min(hits.nearest, t);
        }
      }
      return tested;
    }
    // Both children's boxes are tested; the nearer one is searched first, so
    // that its hits can rule the farther one out.
    const float limit = std::max(hits.nearest, hits.nearestForeign);
    float entryFirst = 0.0f, entrySecond = 0.0f;
    const bool first = enters(nodes_[static_cast<std::size_t>(node.first)].box, o, inverse, limit, entryFirst);
    const bool second = enters(nodes_[static_cast<std::size_t>(node.second)].box, o, inverse, limit, entrySecond);
    if (!first && !second) return tested;
    if (first != second) {
      index = first ? node.first : node.second;
      continue;
    }
    const int nearer = entrySecond < entryFirst ? node.second : node.first;
    const int farther = nearer == node.first ? node.second : node.first;
    tested += queryFrom(nearer, o, d, inverse, owner, hits);
    float entry = 0.0f;
    // Tested again because the nearer child may have lowered the limit since the first test. A box
    // entered exactly at the limit is still searched, since it may hold a hit at the same t with a
    // lower index.
    if (!enters(nodes_[static_cast<std::size_t>(farther)].box, o, inverse, std::max(hits.nearest, hits.nearestForeign),
                entry))
      return tested;
    index = farther;  // the farther child by the loop, not by a call
  }
}

}  // namespace morvanta
