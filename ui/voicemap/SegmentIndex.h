#pragma once

#include <juce_graphics/juce_graphics.h>

#include <span>
#include <vector>

namespace morvanta {

// A bounding-box tree over line segments that answers where a ray first meets
// a segment of a foreign owner and how near the nearest segment of any owner
// lies. Built once per published scene, read-only (and safe to share between
// threads) afterwards; queries allocate nothing.
//
// A node's box is the smallest box holding its segments' endpoints (widened
// by a few units of rounding, so that a ray through a corner still enters
// it). Nodes of
// fewer than four segments are leaves, and so are nodes at depth 32, nodes
// whose box is a single point and nodes that a split would not divide; others
// are halved across their longer side, each segment going to the half that
// holds its midpoint. Segments with a non-finite endpoint are dropped.
class SegmentIndex {
 public:
  using Point = juce::Point<float>;

  struct Segment {
    Point a, b;
    const void* owner = nullptr;  // the shape it belongs to; not owned
    int index = 0;                // its place in the caller's segment list
  };

  // The running result of ray queries: the nearest hit on any segment, and
  // the nearest hit on a segment of another owner than the query's, with
  // that segment's index (-1 for none).
  struct RayHits {
    float nearest = std::numeric_limits<float>::infinity();
    float nearestForeign = std::numeric_limits<float>::infinity();
    int foreignIndex = -1;
  };

  static constexpr int maxDepth = 32;

  SegmentIndex() = default;
  explicit SegmentIndex(std::span<const Segment> segments);

  // Traces the ray o + t d (t > 0) and lowers `hits` where it meets a segment
  // (u in 0..1 along it, ends included) nearer than before: a segment of
  // `owner` lowers only `nearest`; any other lowers `nearestForeign` (the
  // lower index on a tie) and `nearest`. `inverse` is the componentwise
  // inverse of d (infinite for a zero component). Answers the number of
  // segments tested.
  int query(Point o, Point d, Point inverse, const void* owner, RayHits& hits) const;
  // The same with the inverse computed here.
  int query(Point o, Point d, const void* owner, RayHits& hits) const;

  // Where the ray o + t d meets the segment a-b: true with t and u (o + t d =
  // a + u (b - a)) when they are not parallel. The caller checks the ranges.
  static bool intersect(Point o, Point d, Point a, Point b, float& t, float& u);

  int segmentCount() const { return static_cast<int>(owners_.size()); }
  int depth() const { return depth_; }
  bool empty() const { return nodes_.empty(); }

 private:
  struct Box {
    float minX = 0, minY = 0, width = 0, height = 0;
  };
  struct Node {
    Box box;
    bool leaf = true;
    int first = 0;   // leaf: first segment; inner: first child
    int second = 0;  // leaf: end of its segments; inner: second child
  };

  int build(std::vector<int>& ids, std::span<const Segment> segments, int depth);
  int queryFrom(int node, Point o, Point d, Point inverse, const void* owner, RayHits& hits) const;
  static Box boxOf(std::span<const int> ids, std::span<const Segment> segments);
  static Box padded(const Box& box);
  // Whether the ray enters the box before `limit`; `entry` is where.
  static bool enters(const Box& box, Point o, Point inverse, float limit, float& entry);

  std::vector<Node> nodes_;
  // The leaves' segments, leaf after leaf, in parallel lists.
  std::vector<Point> starts_, ends_;
  std::vector<const void*> owners_;
  std::vector<int> indices_;
  int depth_ = 0;
};

}  // namespace morvanta
