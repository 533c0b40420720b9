// The segment index against a brute-force scan: a table of rays with the
// cases that matter, random scenes, and degenerate builds.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "SegmentScenes.h"

namespace morvanta {
namespace {

using test::bruteForce;
using test::owner;
using test::P;
using test::Segment;

// A square ring of owner 1 around (0, 0) (4 sides, 2 segments each), two
// clusters of owner 2 left and right of it, and a diagonal of owner 3.
std::vector<Segment> fixedScene() {
  std::vector<Segment> s;
  // Each segment's index is its position in the list, and the expected foreignIndex values count
  // on that. The order of the calls below must not change.
  const auto add = [&s](P a, P b, int k) { s.push_back({a, b, owner(k), static_cast<int>(s.size())}); };
  add({-1, -1}, {0, -1}, 1);
  add({0, -1}, {1, -1}, 1);
  add({1, -1}, {1, 0}, 1);
  add({1, 0}, {1, 1}, 1);
  add({1, 1}, {0, 1}, 1);
  add({0, 1}, {-1, 1}, 1);
  add({-1, 1}, {-1, 0}, 1);
  add({-1, 0}, {-1, -1}, 1);
  // The loop alternates sides, so the left cluster has the even indices 8 to 16 and the right one
  // the odd indices 9 to 17. Both cover y = 3 to 3.4.
  for (int k = 0; k < 5; ++k) {
    const float y = 3.0f + 0.1f * static_cast<float>(k);
    add({-4, y}, {-3, y}, 2);  // left cluster, above the ring
    add({3, y}, {4, y}, 2);    // right cluster
  }
  // This is index 18, the last.
  add({2, -3}, {3, -2}, 3);
  return s;
}

// Distances are counted in multiples of the direction, which need not have length 1: from (0, -1)
// along (1, 1), a hit at (1, 0) is at 1, not at 1.41.
struct RayCase {
  const char* name;
  P origin, direction;
  // Owner 9 has no segment in the scene, so with it every hit is a foreign one.
  int queryOwner;
  // nearest covers all owners, nearestForeign only those other than queryOwner, so nearest is
  // never the larger of the two.
  float nearest, nearestForeign;  // expected; inf for none
  int foreignIndex;
  // The hits the query begins with. Left out, they mean that nothing has been found yet: infinite
  // distances and the index -1.
  SegmentIndex::RayHits start{};
};

constexpr float none = std::numeric_limits<float>::infinity();

class RayTable : public testing::TestWithParam<RayCase> {};

TEST_P(RayTable, MatchesTheExpectedHitsAndTheScan) {
  const RayCase& c = GetParam();
  const std::vector<Segment> segments = fixedScene();
  const SegmentIndex index(segments);
  // The query updates the hits it is given and does not reset them, so one that already holds a
  // nearer hit must come back unchanged.
  SegmentIndex::RayHits hits = c.start;
  index.query(c.origin, c.direction, owner(c.queryOwner), hits);
  // Exact comparison works because the scene's coordinates give distances that floats hold
  // exactly, such as 1, 3 or 0.5.
  EXPECT_EQ(hits.nearest, c.nearest);
  EXPECT_EQ(hits.nearestForeign, c.nearestForeign);
  EXPECT_EQ(hits.foreignIndex, c.foreignIndex);
  // The scan starts from the same hits, so the table's hand-made values are checked against it as
  // well.
  const auto expected = bruteForce(segments, c.origin, c.direction, owner(c.queryOwner), c.start);
  EXPECT_EQ(hits.nearest, expected.nearest);
  EXPECT_EQ(hits.nearestForeign, expected.nearestForeign);
  EXPECT_EQ(hits.foreignIndex, expected.foreignIndex);
}

// OwnShapeInFrontOfAForeignOne, traced: from (0, 0) along (-1, 1) the ray meets the ring's own
// corner (-1, 1) at 1, which lowers only the nearest hit. At 3 it reaches (-3, 3), the end of
// segment 8, the first one of another owner. The case names become part of the test names, so they
// must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, RayTable,
    testing::Values(
        // Directions along each axis, both ways: one component is zero.
        RayCase{"AlongPlusX", {0, 0.5f}, {1, 0}, 9, 1, 1, 3}, RayCase{"AlongMinusX", {0, 0.5f}, {-1, 0}, 9, 1, 1, 6},
        RayCase{"AlongPlusY", {0.5f, 0}, {0, 1}, 9, 1, 1, 4}, RayCase{"AlongMinusY", {-0.5f, 0}, {0, -1}, 9, 1, 1, 0},
        RayCase{"AlongYOnABoxEdge", {-4, 0}, {0, 1}, 9, 3, 3, 8},  // x = -4: the left cluster's box edge
        // Ends of a segment count.
        RayCase{"AtTheStartU0", {0, -3}, {1, 0}, 9, 2, 2, 18}, RayCase{"AtTheEndU1", {0, -2}, {1, 0}, 9, 3, 3, 18},
        RayCase{"AtASharedEndTheLowerIndex", {0, -1}, {1, 1}, 9, 1, 1, 2},  // (1, 0) ends 2 and starts 3
        // At the origin (t = 0) or behind it (t < 0): no hit.
        RayCase{"OriginOnTheSegment", {0.5f, -1}, {0, -1}, 9, none, none, -1},
        RayCase{"SegmentBehind", {0, 2}, {0, 1}, 9, none, none, -1},
        // Between the two clusters' boxes.
        RayCase{"ThroughTheGap", {-5, 2.5f}, {1, 0}, 9, none, none, -1},
        // The query owner's own segments lower only the nearest hit.
        RayCase{"OwnShape", {0, 0}, {1, 0}, 1, 1, none, -1},
        RayCase{"OwnShapeInFrontOfAForeignOne", {0, 0}, {-1, 1}, 1, 1, 3, 8},
        // A nearer foreign hit replaces the earlier one and its index.
        RayCase{"NearerForeignReplaces", {0, 0}, {0, 1}, 2, 1, 1, 4, {none, 5.0f, 99}},
        RayCase{"FartherForeignKeeps", {0, 0}, {0, 1}, 2, 0.5f, 0.5f, 99, {0.5f, 0.5f, 99}}),
    [](const testing::TestParamInfo<RayCase>& c) { return std::string(c.param.name); });

TEST(SegmentIndex, GapRaysTestNoSegments) {
  const std::vector<Segment> segments = fixedScene();
  const SegmentIndex index(segments);
  SegmentIndex::RayHits hits;
  // query() returns how many segments it tested. The ray runs at y = 2.5, above the ring's top at
  // 1 and below the clusters at 3.
  EXPECT_EQ(index.query({-5, 2.5f}, {1, 0}, owner(9), hits), 0);  // the root box is entered, no leaf
  EXPECT_GT(index.query({0, 0}, {1, 0}, owner(9), hits), 0);
}

TEST(SegmentIndex, RandomScenesMatchTheScan) {
  // The fixed seed repeats the same sequence on each run, so a scene and ray named in a failure
  // can be found again.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> place(-2.5f, 2.5f), angle(-3.1416f, 3.1416f);
  // A size of 0 covers empty indexes. Segments have owners 0 to 7, so a query for owner 8 sees
  // foreign hits only.
  std::uniform_int_distribution<int> sizes(0, 300), owners(0, 8), axis(0, 9);
  for (int scene = 0; scene < 1000; ++scene) {
    const std::vector<Segment> segments = test::randomSegments(random, sizes(random));
    const SegmentIndex index(segments);
    for (int ray = 0; ray < 5; ++ray) {
      const P o(place(random), place(random));
      const float a = angle(random);
      P d(std::cos(a), std::sin(a));
      // The cosine and sine of a random angle hardly ever give an exact 0, so the axis directions
      // are set by hand. If both lines apply, the second one wins and the ray runs along x.
      if (axis(random) == 0) d = P(0, d.y < 0 ? -1.0f : 1.0f);  // now and then along an axis
      if (axis(random) == 0) d = P(d.x < 0 ? -1.0f : 1.0f, 0);
      const void* who = owner(owners(random));
      SegmentIndex::RayHits hits;
      index.query(o, d, who, hits);
      const auto expected = bruteForce(segments, o, d, who);
      ASSERT_EQ(hits.nearest, expected.nearest) << "scene " << scene << " ray " << ray;
      ASSERT_EQ(hits.nearestForeign, expected.nearestForeign) << "scene " << scene << " ray " << ray;
      // The index pins down ties: of two foreign hits at the same distance, the lower index has to
      // win whatever order the tree visits them in.
      ASSERT_EQ(hits.foreignIndex, expected.foreignIndex) << "scene " << scene << " ray " << ray;
    }
  }
}

// zeroLength makes both ends of a segment equal; coincident puts all segments in the same place.
struct DegenerateCase {
  const char* name;
  int count;
  bool zeroLength;
  bool coincident;
};

class DegenerateBuilds : public testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateBuilds, ReturnWithABoundedDepth) {
  const DegenerateCase& c = GetParam();
  std::vector<Segment> segments;
  for (int i = 0; i < c.count; ++i) {
    // The places halve with each step, 1, 0.5, 0.25 and so on down to 2 to the power -59, then
    // repeat after 60 segments.
    const P a = c.coincident ? P(0.25f, -0.5f) : P(std::ldexp(1.0f, -(i % 60)), 0.0f);  // crowding towards 0
    const P b = c.zeroLength ? a : a + P(0.5f, 0.5f);
    segments.push_back({a, b, owner(i % 3), i});
  }
  const SegmentIndex index(segments);
  // The depth limit has to hold even where splitting cannot separate the segments, since those in
  // one place would otherwise be divided without end.
  EXPECT_LE(index.depth(), SegmentIndex::maxDepth);
  if (c.zeroLength && !c.coincident) {
    EXPECT_EQ(index.depth(), SegmentIndex::maxDepth);  // 60 crowding places would need 60 levels
  }
  // Reaching the depth limit must not cost any segments.
  EXPECT_EQ(index.segmentCount(), c.count);
  SegmentIndex::RayHits hits;
  // The ray goes up through x = 0.25 and so through the coincident place, at a distance of 1.5.
  // There the slanted segments all tie, and the lowest index must be reported.
  index.query({0.25f, -2}, {0, 1}, owner(9), hits);
  const auto expected = bruteForce(segments, {0.25f, -2}, {0, 1}, owner(9));
  EXPECT_EQ(hits.nearestForeign, expected.nearestForeign);
  EXPECT_EQ(hits.foreignIndex, expected.foreignIndex);
}

INSTANTIATE_TEST_SUITE_P(Cases, DegenerateBuilds,
                         testing::Values(DegenerateCase{"FourCoincident", 4, false, true},
                                         DegenerateCase{"HundredCoincident", 100, false, true},
                                         DegenerateCase{"TenThousandCoincident", 10000, false, true},
                                         DegenerateCase{"FourPoints", 4, true, true},
                                         DegenerateCase{"TenThousandPoints", 10000, true, true},
                                         DegenerateCase{"TenThousandCrowdedPoints", 10000, true, false},
                                         DegenerateCase{"TenThousandCrowded", 10000, false, false}),
                         [](const testing::TestParamInfo<DegenerateCase>& c) { return std::string(c.param.name); });

TEST(SegmentIndex, DropsSegmentsWithNonFiniteEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One bad coordinate is enough to drop a segment. Only those with the indices 1 and 4 are finite
  // throughout.
  std::vector<Segment> segments = {{{nan, 0}, {1, 1}, owner(1), 0},
                                   {{0, 1}, {1, 1}, owner(1), 1},
                                   {{0, 2}, {INFINITY, 2}, owner(1), 2},
                                   {{nan, nan}, {nan, nan}, owner(1), 3},
                                   {{0, 3}, {1, 3}, owner(1), 4}};
  // Six more unusable ones follow, so 2 of 11 remain.
  for (int k = 0; k < 6; ++k) segments.push_back({{nan, 0}, {0, nan}, owner(2), 5 + k});
  const SegmentIndex index(segments);
  EXPECT_EQ(index.segmentCount(), 2);
  SegmentIndex::RayHits hits;
  index.query({0.5f, 0}, {0, 1}, owner(9), hits);
  EXPECT_EQ(hits.nearestForeign, 1.0f);
  // The hit reports the index stored in the segment, which stays 1 even though the segment before
  // it was dropped.
  EXPECT_EQ(hits.foreignIndex, 1);

  // An index over nothing still answers queries, with no segments tested.
  const SegmentIndex empty(std::vector<Segment>{});
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.query({0, 0}, {1, 0}, owner(1), hits), 0);
}

}  // namespace
}  // namespace morvanta
