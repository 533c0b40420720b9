// Layout statistics and the layout solver on small fixtures of 4-d points.

#include <gtest/gtest.h>

#include <cmath>

#include "MapFixtures.h"
#include "ui/voicemap/LayoutSolver.h"
#include "ui/voicemap/LayoutStatistics.h"
#include "ui/voicemap/MapTransformView.h"
#include "ui/voicemap/TrajectoryResampler.h"

namespace morvanta {
namespace {

using test::MapFixture;
using test::Point4;

// Runs the layout code on small sets of 4-d points and checks either exact results or that nothing
// turns infinite or NaN. A MapFixture owns sources, items and entries; computeLayoutStatistics
// fills a MapTransform from the entries, and repeated LayoutSolver passes then move the items,
// update the transform's axes and return how far things moved. The statistics come before the
// first pass because the passes work on the transform they leave behind. The single power
// iteration step and the trajectory resampler are also called directly, on inputs whose answer can
// be worked out by hand.
bool transformFinite(MapTransform& t) {
  using namespace transformview;
  return mean(t).allFinite() && scale(t).allFinite() && axis1(t).allFinite() && axis2(t).allFinite() &&
         projection(t).allFinite() && covariance(t).allFinite();
}

struct SmallCase {
  // Becomes part of the test's name, so googletest needs it unique and made of letters, digits and
  // underscores.
  const char* name;
  std::vector<Point4> voices;
  std::vector<std::vector<Point4>> sets;
  // The entry count to expect: one for each voice and one for each frame, none for a set itself.
  // Two voices and a set of two frames give 4.
  int entries;
};

class SmallLayouts : public testing::TestWithParam<SmallCase> {};

TEST_P(SmallLayouts, StayFiniteAndRunOnlyWithTwoEntries) {
  const SmallCase& c = GetParam();
  MapFixture map;
  for (const Point4& v : c.voices) map.addVoice(v);
  for (const auto& frames : c.sets) map.addSet(frames);
  ASSERT_EQ(static_cast<int>(map.entries.size()), c.entries);

  MapTransform transform;
  // Gives the UnitX check further down its meaning: with fewer than two entries it passes only if
  // the calls below put the start axis back.
  transformview::axis1(transform) = Eigen::Vector4f(0, 0, 1, 0);  // not the start pattern
  const int n = computeLayoutStatistics(map.entries, transform);
  EXPECT_EQ(n, c.entries);
  LayoutSolver solver;
  for (int pass = 0; pass < 20; ++pass) {
    const double movement = solver.runPass(map.items, map.entries, transform);
    EXPECT_TRUE(std::isfinite(movement));
    // A layout needs two entries to compare, so below that the movement must be exactly zero, not
    // merely small.
    if (n < 2) {
      EXPECT_EQ(movement, 0.0);
    }
  }
  EXPECT_TRUE(test::allFinite(map.items));
  EXPECT_TRUE(transformFinite(transform));
  if (n < 2) {
    using namespace transformview;
    EXPECT_TRUE(covariance(transform).isIdentity());
    EXPECT_EQ(axis1(transform), Eigen::Vector4f::UnitX());
    EXPECT_EQ(axis2(transform), Eigen::Vector4f::UnitY());
    EXPECT_TRUE(scale(transform).isOnes());
    for (const auto& item : map.items) EXPECT_EQ(item->position, Eigen::Vector2f::Zero());  // no pass ran
  }
}

// In the third column {} means no set at all, while {{}} is one set with an empty frame list.
// CoincidentVoices has three entries but no spread, so it does run passes and tests the division
// by that spread.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SmallLayouts,
    testing::Values(
        SmallCase{"NoEntries", {}, {}, 0}, SmallCase{"OneVoice", {{1, 2, 3, 4}}, {}, 0 + 1},
        SmallCase{"SetWithoutFrames", {}, {{}}, 0}, SmallCase{"SetWithoutFramesAndOneVoice", {{1, 0, 0, 0}}, {{}}, 1},
        SmallCase{"SetWithOneFrame", {}, {{{1, 2, 3, 4}}}, 1},
        SmallCase{"SetWithTwoFrames", {}, {{{1, 2, 3, 4}, {2, 2, 3, 5}}}, 2},
        SmallCase{"SetWithTwoFramesAndTwoVoices", {{0, 0, 0, 0}, {3, 1, 0, 0}}, {{{1, 2, 3, 4}, {2, 2, 3, 5}}}, 4},
        SmallCase{"CoincidentVoices", {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}, {}, 3}),
    [](const testing::TestParamInfo<SmallCase>& c) { return std::string(c.param.name); });

TEST(LayoutStatistics, MatchTheFormulasForThreeKnownPoints) {
  MapFixture map;
  const double p[3][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {-1, 5, 2, 0.5}};
  for (const auto& row : p)
    map.addVoice({static_cast<float>(row[0]), static_cast<float>(row[1]), static_cast<float>(row[2]),
                  static_cast<float>(row[3])});
  MapTransform transform;
  ASSERT_EQ(computeLayoutStatistics(map.entries, transform), 3);

  // Works the expected values out again in double, so that rounding in the float code is what the
  // 1e-6 tolerance has to cover. The means here are 0, 7/3, 5/3 and 1.5.
  double mean[4] = {}, squares = 0, centred[3][4];
  for (int d = 0; d < 4; ++d) mean[d] = (p[0][d] + p[1][d] + p[2][d]) / 3;
  for (int i = 0; i < 3; ++i)
    for (int d = 0; d < 4; ++d) {
      centred[i][d] = p[i][d] - mean[d];
      squares += centred[i][d] * centred[i][d];
    }
  // One scale serves all four dimensions: the squares are averaged over points and dimensions.
  // Here they sum to 28.83, giving 2.403 and a scale of about 0.645. The added 0.001 bounds the
  // scale at about 31.6 when all points coincide.
  const double s = 1 / std::sqrt(squares / 3 / 4 + 0.001);
  for (int d = 0; d < 4; ++d) {
    // The transform stores the negated mean, a shift to be added to a point before scaling.
    EXPECT_NEAR(transform.firstScale[static_cast<std::size_t>(d)], -mean[d], 1e-6);
    EXPECT_NEAR(transform.secondScale[static_cast<std::size_t>(d)], s, 1e-6);
    for (int e = 0; e < 4; ++e) {
      double c = 0;
      for (int i = 0; i < 3; ++i) c += centred[i][d] * s * centred[i][e] * s;
      // The covariance is taken after centring and scaling, and divided by the number of points,
      // 3, not by 2.
      EXPECT_NEAR(transform.squareMatrix[static_cast<std::size_t>(d)][static_cast<std::size_t>(e)], c / 3, 1e-6);
    }
  }
}

TEST(LayoutSolver, AxesReachThePrincipalDirectionsWithinSixtyPasses) {
  MapFixture map;
  // Two voices are the least that lets passes run. Their own covariance would lead to the
  // direction (1, -1, 0, 0), so the result below also shows that passes keep the planted matrix.
  map.addVoice({1, 0, 0, 0});
  map.addVoice({0, 1, 0, 0});
  MapTransform transform;
  computeLayoutStatistics(map.entries, transform);
  using namespace transformview;
  // A diagonal matrix has the basis vectors as principal directions, ordered by their entries: x
  // first with 4, then y with 2.
  covariance(transform) = Eigen::Vector4f(4, 2, 1, 0.5).asDiagonal();
  // Both start axes have unit length, are orthogonal and have a share in every dimension, so
  // neither begins at the answer.
  axis1(transform) = Eigen::Vector4f(0.5f, 0.5f, 0.5f, 0.5f);
  axis2(transform) = Eigen::Vector4f(0.5f, -0.5f, 0.5f, -0.5f);
  LayoutSolver solver;
  for (int pass = 0; pass < 60; ++pass) solver.runPass(map.items, map.entries, transform);
  // An axis may come out pointing either way, hence the absolute value.
  EXPECT_GT(std::abs(axis1(transform).dot(Eigen::Vector4f::UnitX())), 1 - 1e-5f);
  EXPECT_GT(std::abs(axis2(transform).dot(Eigen::Vector4f::UnitY())), 1 - 1e-5f);
  EXPECT_EQ(projection(transform).col(0), axis1(transform));
  EXPECT_EQ(projection(transform).col(1), axis2(transform));
}

TEST(LayoutSolver, AVanishingAxisStartsAgainFromABasisVector) {
  const Eigen::Matrix4f identity = Eigen::Matrix4f::Identity();
  Eigen::Vector4f first = Eigen::Vector4f::Zero();
  powerIterationStep(first, identity, 0, nullptr);
  EXPECT_EQ(first, Eigen::Vector4f::UnitX());

  // The second axis is made orthogonal to the first.
  first = Eigen::Vector4f(0.6f, 0.8f, 0, 0);
  // Takes the first direction out of the matrix. The basis vector e2 then maps to (-0.48, 0.36, 0,
  // 0) with length 0.6, which normalises to the (-0.8, 0.6, 0, 0) expected below.
  const Eigen::Matrix4f deflated = identity - first * first.transpose();
  Eigen::Vector4f second = Eigen::Vector4f::Zero();
  powerIterationStep(second, deflated, 1, &first);
  EXPECT_NEAR(second.dot(first), 0.0f, 1e-6f);
  EXPECT_NEAR(second.norm(), 1.0f, 1e-6f);
  EXPECT_TRUE(second.isApprox(Eigen::Vector4f(-0.8f, 0.6f, 0, 0), 1e-5f));

  // e2 along the first axis: the next basis vector is taken.
  first = Eigen::Vector4f::UnitY();
  second.setZero();
  powerIterationStep(second, Eigen::Matrix4f::Zero(), 1, &first);
  EXPECT_EQ(second, Eigen::Vector4f::UnitZ());

  // A NaN must be handled like a vanished axis. The exact comparison would catch one left over,
  // since NaN equals nothing.
  Eigen::Vector4f broken(NAN, 0, 0, 0);
  powerIterationStep(broken, identity, 0, nullptr);
  EXPECT_EQ(broken, Eigen::Vector4f::UnitX());
}

TEST(LayoutSolver, TwoClustersSettleAndStayApart) {
  MapFixture map;
  const float spread[5][2] = {{0, 0}, {0.2f, 0.1f}, {-0.1f, 0.2f}, {0.1f, -0.2f}, {-0.2f, -0.1f}};
  for (const auto& o : spread) map.addVoice({2 + o[0], o[1], 0.5f * o[0], 0});
  // The offsets are swapped between dimensions here, so the second cluster is not a shifted copy
  // of the first.
  for (const auto& o : spread) map.addVoice({-2 + o[1], o[0], 0, 0.5f * o[1]});
  map.addSet(test::lineOfFrames({-1, 1, 0.3f, 0.2f}, {1, 1.4f, -0.3f, 0}, 20));
  MapTransform transform;
  computeLayoutStatistics(map.entries, transform);
  LayoutSolver solver;
  double movement = 1;
  int passes = 0;
  // The cap turns a layout that never settles into a failure instead of a hang. A NaN movement
  // ends the loop too, and then fails the check after it.
  while (movement > 1e-7 && passes < 2000) {
    movement = solver.runPass(map.items, map.entries, transform);
    ++passes;
  }
  EXPECT_LE(movement, 1e-7) << "after " << passes << " passes";
  ASSERT_TRUE(test::allFinite(map.items));

  Eigen::Vector2f first = Eigen::Vector2f::Zero(), second = Eigen::Vector2f::Zero();
  // Entries follow the order of adding: 0 to 4 are the first cluster, 5 to 9 the second, and the
  // set's frames come after them.
  for (int i = 0; i < 5; ++i) first += map.entries[static_cast<std::size_t>(i)].displayPlace() / 5;
  for (int i = 5; i < 10; ++i) second += map.entries[static_cast<std::size_t>(i)].displayPlace() / 5;
  EXPECT_GT((first - second).norm(), 0.3f);
}

TEST(LayoutSolver, CollinearSetsAndCoincidentVoicesGiveFiniteForces) {
  MapFixture map;
  map.addSet(test::lineOfFrames({0, 0, 0, 0}, {1, 0, 0, 0}, 10));
  map.addSet(test::lineOfFrames({0.5f, 0, 0, 0}, {1.5f, 0, 0, 0}, 10));  // on the same line
  map.addVoice({3, 3, 0, 0});
  map.addVoice({3, 3, 0, 0});
  // With ten frames from 0 to 1, x = 0.5 falls between frames 4 and 5 (0.444 and 0.556): on the
  // line, but on no frame of that set.
  map.addVoice({0.5f, 0, 0, 0});  // on the first set's line
  MapTransform transform;
  computeLayoutStatistics(map.entries, transform);
  LayoutSolver solver;
  for (int pass = 0; pass < 200; ++pass) {
    const double movement = solver.runPass(map.items, map.entries, transform);
    ASSERT_TRUE(std::isfinite(movement)) << "pass " << pass;
    ASSERT_TRUE(test::allFinite(map.items)) << "pass " << pass;
  }
  EXPECT_TRUE(transformFinite(transform));
}

// Frames spaced unevenly along a straight line come back evenly spaced, with
// the mean spacing (length / n) brought into 0.06..0.1.
class StraightResampling : public testing::TestWithParam<float> {};

TEST_P(StraightResampling, EvensOutTheSpacingAndBoundsIt) {
  const float spacing = GetParam();
  const int n = 12;
  const float length = spacing * n;
  MapFixture map;
  TrajectoryItem& set = map.addSet(test::lineOfFrames({0, 0, 0, 0}, {1, 0, 0, 0}, n));
  auto& frames = set.children();
  const Eigen::Vector2f direction = Eigen::Vector2f(3, 4).normalized();
  for (int k = 0; k < n; ++k) {
    const float t = static_cast<float>(k) / (n - 1);
    // Squaring t bunches the frames at the start: the first gap is 1/121 of the length, the last
    // 21/121.
    frames[static_cast<std::size_t>(k)].position = Eigen::Vector2f(0.2f, -0.1f) + direction * length * t * t;
  }
  resampleTrajectory(frames);

  float total = 0;
  std::vector<float> gaps;
  for (int k = 1; k < n; ++k) {
    const Eigen::Vector2f step =
        frames[static_cast<std::size_t>(k)].position - frames[static_cast<std::size_t>(k - 1)].position;
    ASSERT_TRUE(step.allFinite());
    gaps.push_back(step.norm());
    total += step.norm();
    if (step.norm() > 0) {
      EXPECT_GT(step.normalized().dot(direction), 0.999f);  // still on the line, in order
    }
  }
  // Coinciding frames have no direction to be spread along, so they stay together and the lower
  // bound of 0.06 does not apply.
  if (spacing == 0) {
    EXPECT_EQ(total, 0.0f);
    return;
  }
  for (const float gap : gaps) EXPECT_NEAR(gap, total / (n - 1), 0.02f * total / (n - 1));
  // Spacing 0.03 grows to 0.06 and 0.2 shrinks to 0.1, while 0.08 keeps its length of 0.96 over 12
  // frames.
  const float expected = std::clamp(spacing, 0.06f, 0.1f);
  EXPECT_NEAR(total / n, expected, 0.01f * expected);
}

INSTANTIATE_TEST_SUITE_P(Spacings, StraightResampling, testing::Values(0.0f, 0.03f, 0.08f, 0.2f),
                         [](const testing::TestParamInfo<float>& c) {
                           // Names allow no decimal point, so 0.08 becomes Spacing8. Two spacings
                           // within the same hundredth would collide.
                           return "Spacing" + std::to_string(static_cast<int>(c.param * 100));
                         });

TEST(LayoutSolver, PointsWithMissingOrNonFiniteValuesAreNoEntries) {
  MapFixture map;
  map.addVoice({0, 0, 0, 0});
  map.addVoice({NAN, 0, 0, 0});
  map.addVoice({1, INFINITY, 0, 0});
  // Built by hand because makeVoice takes four coordinates and this point must have three.
  auto shortPoint =
      std::make_unique<PointSourceNode>(std::vector<float>(PointItem::timbreSize, 0.0f), std::vector<float>{1, 2, 3});
  map.items.push_back(std::make_unique<PointItem>(*shortPoint));
  map.sources.push_back(std::move(shortPoint));
  auto badTimbre = test::makeVoice({2, 2, 0, 0});
  // The position is good here; a single bad timbre value is enough to keep the voice out.
  badTimbre->data[7] = NAN;
  map.items.push_back(std::make_unique<PointItem>(*badTimbre));
  map.sources.push_back(std::move(badTimbre));
  map.addSet({{0, 1, 0, 0}, {NAN, 1, 0, 0}, {0, 2, 0, 0}});
  map.entries = buildMapEntries(map.items);

  ASSERT_EQ(map.entries.size(), 3u);  // the good voice and the set's two good frames
  EXPECT_EQ(map.items[5]->asTrajectory()->children().size(), 2u);
  // Items 1 to 4 are the rejected voices. They stay in the item list, so code walking it must
  // check hasPlace.
  for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(map.items[i]->hasPlace());
  MapTransform transform;
  computeLayoutStatistics(map.entries, transform);
  LayoutSolver solver;
  for (int pass = 0; pass < 10; ++pass) solver.runPass(map.items, map.entries, transform);
  EXPECT_TRUE(test::allFinite(map.items));
  EXPECT_TRUE(transformFinite(transform));
}

}  // namespace
}  // namespace morvanta
