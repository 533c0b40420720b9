// The voice map model and its updater, ticked by hand (the timer is never
// pumped here).

#include <gtest/gtest.h>

#include <cmath>

#include "MapFixtures.h"
#include "processor/VoiceMapStateNode.h"
#include "ui/voicemap/VoiceMapModel.h"

namespace morvanta {
namespace {

using test::makeSet;
using test::makeVoice;

// A source of a kind the map does not know.
class ForeignSource : public VoiceSourceNode {};

class ModelTest : public testing::Test {
 protected:
  ModelTest() { state.attachProbeParameters(&probeX, &probeY); }
  // The parameters belong to this fixture, so the state is detached from them before any member is
  // destroyed.
  ~ModelTest() override { state.attachProbeParameters(nullptr, nullptr); }

  // The setter has a lower limit for the radius. A test that needs 0 must write state.probeRadius
  // itself afterwards.
  void moveProbe(double x, double y, double radius = 0.1) { state.setProbePosition(x, y, radius); }
  // Ticks until the layout has settled; answers the ticks taken.
  int settle(VoiceMapModel& model) {
    int ticks = 0;
    // The threshold is a float widened to double, which is not quite the double 1e-7. Comparisons
    // have to use the same cast to agree at the limit. The cap of 5000 ticks ends the loop for a
    // layout that never settles.
    while (model.changeMeasure() > static_cast<double>(1e-7f) && ticks < 5000) {
      model.timerCallback();
      ++ticks;
    }
    return ticks;
  }
  static bool finite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
  }

  juce::AudioParameterFloat probeX{juce::ParameterID{"probeX", 1}, "Probe X", {0.0f, 1.0f}, 0.5f};
  juce::AudioParameterFloat probeY{juce::ParameterID{"probeY", 1}, "Probe Y", {0.0f, 1.0f}, 0.5f};
  // Declared after the parameters and so destroyed before them, as members go in reverse order.
  VoiceMapStateNode state;
};

TEST_F(ModelTest, AnEmptySourceListHasNoItems) {
  VoiceMapModel model(state);
  EXPECT_TRUE(model.items().empty());
  EXPECT_TRUE(model.entries().empty());
  // Both vectors have their full size from the start, so a reader need not handle empty ones.
  EXPECT_EQ(model.mixedTimbre().size(), 128u);
  EXPECT_EQ(model.mixedPoint().size(), 4u);
  EXPECT_EQ(model.layoutPasses(), 0);
  // The measure starts at 1, far above the threshold, so a new model counts as not yet settled.
  EXPECT_DOUBLE_EQ(model.changeMeasure(), 1.0);
  EXPECT_DOUBLE_EQ(model.boost(), 1.0);
  EXPECT_DOUBLE_EQ(model.occlusionShare(), 1.0);
  EXPECT_TRUE(model.isTimerRunning());
  EXPECT_EQ(model.getTimerInterval(), 16);
  // With no entries there is nothing to mix, and the zeros the vector started with must survive
  // the ticks.
  for (int tick = 0; tick < 20; ++tick) model.timerCallback();
  for (const float v : model.mixedTimbre()) EXPECT_EQ(v, 0.0f);
}

TEST_F(ModelTest, ASourceOfAnotherKindGetsNoItemAndShiftsNothing) {
  state.addSource(makeVoice({0, 0, 0, 0}, 1.0f));
  state.addSource(std::make_unique<ForeignSource>());
  state.addSource(makeSet({{1, 0, 0, 0}, {1, 1, 0, 0}}));
  VoiceMapModel model(state);
  ASSERT_EQ(model.items().size(), 2u);
  // Items are matched to their sources by address: the second item belongs to the third source, as
  // the unknown one between them is passed over.
  EXPECT_EQ(&model.items()[0]->source(), state.sources()[0].get());
  EXPECT_EQ(&model.items()[1]->source(), state.sources()[2].get());
  // The voice gives one entry and the set one for each of its two frames.
  EXPECT_EQ(model.entries().size(), 3u);
}

TEST_F(ModelTest, TheStatisticsStepRunsTheLayoutOnlyWithTwoEntries) {
  state.addSource(makeVoice({1, 2, 3, 4}));
  {
    // The inner block ends this model before the second voice is added, so the next one is built
    // from both.
    VoiceMapModel model(state);
    EXPECT_EQ(model.layoutPasses(), 0);
    EXPECT_EQ(state.transform->squareMatrix, MapTransform().squareMatrix);  // the identity
  }
  state.addSource(makeVoice({0, 1, 0, 1}));
  VoiceMapModel model(state);
  // With two entries the constructor itself runs one pass, before any tick.
  EXPECT_EQ(model.layoutPasses(), 1);
}

TEST_F(ModelTest, AChangeOfExactlyTheThresholdStartsNoPass) {
  state.addSource(makeVoice({1, 0, 0, 0}));
  state.addSource(makeVoice({0, 1, 0, 0}));
  VoiceMapModel model(state);
  // Exactly at the limit counts as settled, because the comparison is a strict "greater than".
  model.setChangeMeasure(static_cast<double>(1e-7f));
  const int passes = model.layoutPasses(), publications = model.publications();
  model.timerCallback();
  EXPECT_EQ(model.layoutPasses(), passes);
  EXPECT_EQ(model.publications(), publications);  // the countdown was 0 too

  // The next double above the threshold is the smallest change that must start a pass.
  model.setChangeMeasure(std::nextafter(static_cast<double>(1e-7f), 1.0));
  model.timerCallback();
  EXPECT_EQ(model.layoutPasses(), passes + 1);
}

TEST_F(ModelTest, TenMixingTicksFollowTheSettledLayoutThenNone) {
  state.addSource(makeVoice({1, 0, 0, 0}, 1.0f));
  state.addSource(makeVoice({0, 1, 0, 0}, 2.0f));
  state.addSource(makeSet(test::lineOfFrames({0, 0, 1, 0}, {1, 1, 1, 1}, 8), 3.0f));
  VoiceMapModel model(state);
  // The second round shows that the whole course repeats after a change to the sources.
  for (int round = 0; round < 2; ++round) {
    int ticks = 0;
    int publications = 0;
    // Tick until a pass reports the layout settled; that tick mixes and
    // publishes too.
    while (model.changeMeasure() > static_cast<double>(1e-7f) && ticks < 5000) {
      const int passes = model.layoutPasses();
      // Overwritten on each tick, so after the loop it holds the count from just before the
      // settling tick.
      publications = model.publications();
      model.timerCallback();
      ASSERT_EQ(model.layoutPasses(), passes + 1);
      ++ticks;
    }
    ASSERT_LT(ticks, 5000);
    publications = model.publications() - publications;  // the settling tick's
    const int passes = model.layoutPasses();
    for (int tick = 0; tick < 30; ++tick) {
      const int before = model.publications();
      model.timerCallback();
      publications += model.publications() - before;
    }
    // The settling tick publishes once and nine more follow, so 21 of the 30 ticks do nothing.
    EXPECT_EQ(publications, 10);
    EXPECT_EQ(model.layoutPasses(), passes);
    EXPECT_EQ(model.refinementCountdown(), 0);
    EXPECT_TRUE(finite(model.mixedTimbre()));

    // A change to the sources lays them out again.
    state.addSource(makeVoice({0.5f, 0.5f, 0, 0}, 4.0f));
    // The test adds the source to the state and then tells the model itself. The first round goes
    // from 3 items to 4, the second from 4 to 5.
    model.sourcesChanged();
    EXPECT_EQ(model.items().size(), 4u + static_cast<std::size_t>(round));
    EXPECT_DOUBLE_EQ(model.changeMeasure(), 1.0);
  }
}

TEST_F(ModelTest, OneVoiceGivesItsOwnVector) {
  state.addSource(makeVoice({0.1f, 0.2f, 0.3f, 0.4f}, 0.75f));
  moveProbe(0.8, -0.4);
  VoiceMapModel model(state);
  for (int tick = 0; tick < 12; ++tick) model.timerCallback();
  // The only voice has the whole weight, so the probe's place does not matter.
  for (const float v : model.mixedTimbre()) EXPECT_NEAR(v, 0.75f, 1e-4f);
  EXPECT_NEAR(model.mixedPoint()[2], 0.3f, 1e-4f);
}

TEST_F(ModelTest, TheMixStaysFiniteAndKeepsItsValueWhereNothingCanBeMixed) {
  // Nothing to mix: an empty set, and sources whose values are not finite.
  state.addSource(makeSet({}));
  auto broken = makeVoice({NAN, 0, 0, 0}, 5.0f);
  state.addSource(std::move(broken));
  auto brokenTimbre = makeVoice({0, 0, 0, 0}, 5.0f);
  // One infinite value in the timbre is enough to keep the voice out of the mix, though its four
  // point values are fine.
  brokenTimbre->data[3] = INFINITY;
  state.addSource(std::move(brokenTimbre));
  state.addSource(makeSet({{NAN, 1, 1, 1}, {1, NAN, 1, 1}}));
  VoiceMapModel model(state);
  // Sources that cannot be used give no entries at all, so no later step has to deal with their
  // values.
  EXPECT_TRUE(model.entries().empty());
  for (int tick = 0; tick < 15; ++tick) model.timerCallback();
  for (const float v : model.mixedTimbre()) EXPECT_EQ(v, 0.0f);

  // Now two good voices: the mix follows the probe, radius 0 or on a voice.
  state.addSource(makeVoice({1, 0, 0, 0}, 1.0f));
  state.addSource(makeVoice({0, 1, 0, 0}, 3.0f));
  model.sourcesChanged();
  // The four unusable sources are still in the list; only the two new voices count.
  EXPECT_EQ(model.entries().size(), 2u);
  settle(model);
  for (int tick = 0; tick < 10; ++tick) model.timerCallback();
  ASSERT_TRUE(finite(model.mixedTimbre()));
  const float before = model.mixedTimbre()[0];
  // A weighted mean of 1 and 3 cannot fall below 1, so this tells that the zeros have been
  // replaced.
  EXPECT_GT(before, 0.5f);

  // Read only after the layout has settled, as a pass can move the voices.
  const Eigen::Vector2f onVoice = model.entries()[1].displayPlace();
  for (const double radius : {0.0, 0.1}) {
    moveProbe(onVoice.x(), onVoice.y(), radius);
    state.probeRadius = radius;  // below the setter's lower limit on purpose
    // Raising the measure sets the settled model to work again; with its countdown run out, a tick
    // would mix nothing.
    model.setChangeMeasure(1.0);
    for (int tick = 0; tick < 12; ++tick) model.timerCallback();
    ASSERT_TRUE(finite(model.mixedTimbre())) << radius;
    ASSERT_TRUE(finite(model.mixedPoint())) << radius;
    // An even mix of 1 and 3 gives 2, so anything above it leans to the second voice.
    EXPECT_GT(model.mixedTimbre()[0], 2.0f) << radius;  // mostly the voice under the probe
  }

  // The sources go away: the last mix stays.
  const std::vector<float> last = model.mixedTimbre();
  while (!state.sources().empty()) state.removeSource(0);
  // No tick may come between the removals and this call, because the items refer to their sources
  // by address.
  model.sourcesChanged();
  for (int tick = 0; tick < 15; ++tick) model.timerCallback();
  EXPECT_EQ(model.mixedTimbre(), last);
}

TEST_F(ModelTest, PublishesTheProbeAndTheHiddenDisc) {
  state.addSource(makeVoice({1, 0, 0, 0}));
  state.addSource(makeVoice({0, 1, 0, 0}));
  moveProbe(2.0, -0.5, 0.12);  // outside the border rectangle (a 0..1 parameter holds up to 2)
  VoiceMapModel model(state);
  // Set before the tick, since the scene that tick publishes has to carry it.
  model.setProbeDiscHidden(true);
  model.timerCallback();
  const auto scene = model.renderThread().scene();
  EXPECT_TRUE(scene->probeDiscHidden);
  EXPECT_NEAR(scene->probe.x, 2.0f, 1e-6f);
  EXPECT_NEAR(scene->probe.y, -0.5f, 1e-6f);
  EXPECT_NEAR(scene->probeRadius, 0.12f, 1e-6f);
  // The probe's x of 2 lies just beyond the border at 1.9964, where the zoom has reached its
  // lowest value.
  EXPECT_NEAR(scene->zoom, 1 / 1.3f, 1e-6f);
  EXPECT_EQ(scene->markers.size(), 2u);
}

}  // namespace
}  // namespace morvanta
