// The probe mixing solver: weights, rays, visibility and the mixed vectors.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "MapFixtures.h"
#include "ui/voicemap/ProbeMixer.h"

namespace morvanta {
namespace {

using test::MapFixture;

// The position is assigned before updateSpread() runs, so whatever that derives is worked out from
// the new place. Moving an item by its position alone would leave the old spread in use.
void place(PointItem& item, float x, float y) {
  item.position = {x, y};
  item.updateSpread();
}

// The scene's own probe stays at its default with a radius of 0.1. The tests hand the probe and
// radius they mean to run() separately.
std::shared_ptr<const MapScene> sceneOf(const MapFixture& map) { return buildMapScene(map.items, {}, 0.1f, false); }

// An empty vector passes too, so this alone does not show that anything was mixed.
bool allFinite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

TEST(ProbeMixer, WeightsSumToOneAndEveryEntryGetsEightRays) {
  MapFixture map;
  place(map.addVoice({0, 0, 0, 0}, 1.0f), -0.5f, 0.2f);
  place(map.addVoice({1, 0, 0, 0}, 2.0f), 0.4f, 0.3f);
  place(map.addVoice({0, 1, 0, 0}, 3.0f), 0.1f, -0.6f);
  TrajectoryItem& set = map.addSet(test::lineOfFrames({0, 0, 1, 0}, {0, 0, 1, 1}, 6), 9.0f);
  // The six frames stand in a column at x = 0.8, from y = -0.5 up to y = 0 in steps of 0.1.
  for (std::size_t k = 0; k < set.children().size(); ++k)
    place(set.children()[k], 0.8f, -0.5f + 0.1f * static_cast<float>(k));
  // The set comes last, once all its children stand at their places.
  set.updateSpread();
  const auto scene = sceneOf(map);
  ProbeMixer mixer;
  ProbeMix mix;
  // The second probe is 0.1 to the left of the fourth frame, which stands at (0.8, -0.2). The
  // third is more than 1.8 away from every entry, so the weights must still add up to one when
  // nothing is near.
  for (const juce::Point<float> probe : {juce::Point<float>(0, 0), {0.7f, -0.2f}, {-2.0f, 1.3f}}) {
    ASSERT_TRUE(mixer.run(map.entries, scene.get(), probe, 0.1f, mix));
    const auto& w = mixer.mixingWeights();
    // Each frame of a set is an entry of its own: 3 voices and 6 frames make 9 weights, and 9 * 8
    // = 72 rays.
    ASSERT_EQ(w.size(), map.entries.size());
    EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0f), 1.0f, 1e-4f);
    EXPECT_EQ(mixer.raysCast(), ProbeMixer::raysPerEntry * static_cast<int>(map.entries.size()));
    EXPECT_TRUE(allFinite(mix.timbre));
    EXPECT_EQ(mix.timbre.size(), 128u);
    EXPECT_EQ(mix.point.size(), 4u);
    float largest = 0;
    // run() also writes a weight into each entry's point. These are scaled differently from
    // mixingWeights(), which sum to 1, so they are checked by their maximum.
    for (const auto& e : map.entries) largest = std::max(largest, e.point->weight);
    EXPECT_FLOAT_EQ(largest, 1.0f);  // display weights are relative to the largest
  }
}

TEST(ProbeMixer, EachRayTestsTheWholeLeafOfASmallScene) {
  // Three frames make two segments: a single leaf, whose box holds the
  // probe's rim, so that every ray tests it whole.
  MapFixture map;
  TrajectoryItem& set = map.addSet(test::lineOfFrames({0, 0, 0, 0}, {1, 0, 0, 0}, 3));
  // The corners span the box 0..0.4 by 0..0.3. The probe at (0.2, 0.1) with radius 0.05 reaches
  // only 0.15..0.25 by 0.05..0.15, well inside it.
  const float corners[3][2] = {{0, 0}, {0.2f, 0.3f}, {0.4f, 0}};
  for (std::size_t k = 0; k < 3; ++k) place(set.children()[k], corners[k][0], corners[k][1]);
  set.updateSpread();
  const auto scene = sceneOf(map);
  ASSERT_EQ(scene->segments.size(), 2u);
  ProbeMixer mixer;
  ProbeMix mix;
  ASSERT_TRUE(mixer.run(map.entries, scene.get(), {0.2f, 0.1f}, 0.05f, mix));
  EXPECT_EQ(mixer.raysCast(), 8 * 3);
  // 24 rays times 2 segments are 48 tests. A smaller count would mean that some ray skipped the
  // leaf.
  EXPECT_EQ(mixer.segmentsTested(), 8 * 3 * 2);
}

TEST(ProbeMixer, AVoiceInsideAClosedTrajectoryLosesVisibility) {
  MapFixture map;
  PointItem& inside = map.addVoice({0, 0, 0, 0}, 1.0f);
  place(inside, 0, 0);
  PointItem& outside = map.addVoice({1, 0, 0, 0}, 2.0f);
  place(outside, -1.0f, 0.0f);
  // All frames hold the same four values. The shape of the ring comes only from the places set by
  // hand below.
  std::vector<test::Point4> ring(25, {0, 0, 0, 0});
  TrajectoryItem& set = map.addSet(ring);
  for (int k = 0; k < 25; ++k) {
    // Frames 0 and 24 get the angles 0 and 2 pi, so the last place falls on the first and the 24
    // segments of 15 degrees each close the ring.
    const float a = static_cast<float>(k) / 24.0f * juce::MathConstants<float>::twoPi;
    place(set.children()[static_cast<std::size_t>(k)], 0.4f * std::cos(a), 0.4f * std::sin(a));
  }
  set.updateSpread();
  ProbeMixer mixer;
  ProbeMix mix;
  // Visibility lives in the item and carries over from one run to the next, so each pass is
  // compared with the one before it.
  float previous = inside.visibility;
  for (int pass = 0; pass < 30; ++pass) {
    const auto scene = sceneOf(map);  // with the weights of the last pass, as the model publishes
    ASSERT_TRUE(mixer.run(map.entries, scene.get(), {-0.9f, 0.5f}, 0.1f, mix));
    // One pass does not hide the voice at once: the value has to fall strictly on each of the 30
    // passes and end below 0.01.
    EXPECT_LT(inside.visibility, previous);
    previous = inside.visibility;
  }
  EXPECT_LT(inside.visibility, 0.01f);
  EXPECT_GT(inside.occlusion, 0.0f);
  // The ring reaches no further left than x = -0.4, so it does not stand between this voice at
  // (-1, 0) and the probe at (-0.9, 0.5).
  EXPECT_GT(outside.visibility, 0.99f);
}

TEST(ProbeMixer, OneVoiceGivesItsOwnVector) {
  MapFixture map;
  PointItem& voice = map.addVoice({0.5f, 1, 2, 3}, 0.25f);
  place(voice, 0.3f, 0.3f);
  const auto scene = sceneOf(map);
  ProbeMixer mixer;
  ProbeMix mix;
  // A single entry has the whole weight of 1 wherever the probe is: at some distance, exactly on
  // the voice, or about 2.5 away from it.
  for (const juce::Point<float> probe : {juce::Point<float>(0, 0), {0.3f, 0.3f}, {2.15f, -1.4f}}) {
    ASSERT_TRUE(mixer.run(map.entries, scene.get(), probe, 0.1f, mix));
    for (const float v : mix.timbre) EXPECT_NEAR(v, 0.25f, 1e-4f);
    EXPECT_NEAR(mix.point[3], 3.0f, 1e-3f);
    EXPECT_NEAR(mix.place.x, 0.3f, 1e-4f);
  }
}

TEST(ProbeMixer, ATrajectoryWeighedEvenlyUsesTheSetsOwnVector) {
  MapFixture map;
  TrajectoryItem& set = map.addSet(test::lineOfFrames({0, 0, 0, 0}, {1, 0, 0, 0}, 5), 100.0f);
  // The frames lie at x = 0 to 0.08. Seen from (0.04, 1.2) their distances run from 1.2 to about
  // 1.2007, which is what makes the weights nearly even.
  for (std::size_t k = 0; k < 5; ++k) place(set.children()[k], 0.02f * static_cast<float>(k), 0.0f);
  set.updateSpread();
  const auto scene = sceneOf(map);
  ProbeMixer mixer;
  ProbeMix mix;
  // Far away, all five frames weigh about the same: mostly the set's own
  // vector (100), against the frames' 0..4.
  ASSERT_TRUE(mixer.run(map.entries, scene.get(), {0.04f, 1.2f}, 0.15f, mix));
  // A mix of the frames alone could not exceed 4, so a value above 90 can only come from the set's
  // own vector.
  EXPECT_GT(mix.timbre[0], 90.0f);
}

TEST(ProbeMixer, LeavesTheMixAloneWhenNothingCanBeMixed) {
  MapFixture map;
  place(map.addVoice({0, 0, 0, 0}, 1.0f), 0, 0);
  const auto scene = sceneOf(map);
  ProbeMixer mixer;
  ProbeMix mix;
  // The sevens mark the mix as untouched: a refused run must return false before it writes any of
  // them.
  mix.timbre.assign(128, 7.0f);
  EXPECT_FALSE(mixer.run({}, scene.get(), {0, 0}, 0.1f, mix));
  EXPECT_FALSE(mixer.run(map.entries, nullptr, {0, 0}, 0.1f, mix));
  // A scene without items is a case apart from a null scene, since the pointer is valid but there
  // is nothing in it to mix.
  const auto empty = buildMapScene({}, {}, 0.1f, false);
  EXPECT_FALSE(mixer.run(map.entries, empty.get(), {0, 0}, 0.1f, mix));
  EXPECT_FALSE(mixer.run(map.entries, scene.get(), {NAN, 0}, 0.1f, mix));
  EXPECT_FALSE(mixer.run(map.entries, scene.get(), {0, 0}, INFINITY, mix));
  for (const float v : mix.timbre) EXPECT_EQ(v, 7.0f);
}

TEST(ProbeMixer, ARadiusOfZeroAndAProbeOnAVoiceStayFinite) {
  MapFixture map;
  place(map.addVoice({0, 0, 0, 0}, 1.0f), 0, 0);
  place(map.addVoice({1, 0, 0, 0}, 3.0f), 0.5f, 0);
  const auto scene = sceneOf(map);
  ProbeMixer mixer;
  ProbeMix mix;
  // The result of run() is not checked in the loop, as only finite output is asked for here. A
  // radius of 0 or below must not turn into a division by zero, even with the probe at distance 0
  // from a voice.
  for (const float radius : {0.0f, -1.0f, 0.1f}) {
    // The probe stands on each voice in turn and then halfway, 0.25 from both.
    for (const juce::Point<float> probe : {juce::Point<float>(0, 0), {0.5f, 0}, {0.25f, 0}}) {
      mixer.run(map.entries, scene.get(), probe, radius, mix);
      EXPECT_TRUE(allFinite(mix.timbre)) << radius << " " << probe.toString();
      EXPECT_TRUE(allFinite(mix.point));
    }
  }
  // A radius of 0 on a voice gives that voice.
  ASSERT_TRUE(mixer.run(map.entries, scene.get(), {0.5f, 0}, 0.0f, mix));
  EXPECT_NEAR(mix.timbre[0], 3.0f, 1e-2f);  // the contrast step leaves the other voice a trace
}

}  // namespace
}  // namespace morvanta
