/*
 * Checks how the probe glides to a jump target. Each tick covers 30 percent of the remaining
 * distance, so after k ticks 0.7^k of it is left, and after 30 ticks the glide ends where it is.
 * The tests drive it through the fixture's services and read the probe from the map state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "services/ServicesFixture.h"

namespace morvanta::test {
namespace {

class ProbeGlideTest : public ServicesTest {
 protected:
  juce::Point<double> probe() const { return document.mapState.probePosition(); }
};

TEST_F(ProbeGlideTest, AJumpMovesThirtyPercentOfTheWayForThirtyTicks) {
  document.mapState.setProbePosition(-1.0, 0.5, 0.1);
  services->glide().settleAt(document.mapState);
  const juce::Point<double> start = probe();
  const double tx = 1.25, ty = -0.75;
  services->glide().jumpTo(tx, ty);
  for (int k = 1; k <= 30; ++k) {
    tick();
    SCOPED_TRACE(k);
    // The way from -1.0 to 1.25 is 2.25 long: tick 1 leaves 1.575 of it and puts x at -0.325.
    EXPECT_NEAR(probe().x, tx + (start.x - tx) * std::pow(0.7, k), 1e-5);
    EXPECT_NEAR(probe().y, ty + (start.y - ty) * std::pow(0.7, k), 1e-5);
  }
  const juce::Point<double> after30 = probe();
  tick(5);
  EXPECT_EQ(probe(), after30);
  // About 0.00005 is still missing after 30 ticks. The target moves to the probe rather than the
  // probe snapping to the target.
  EXPECT_EQ(services->glide().targetX(), after30.x);
}

TEST_F(ProbeGlideTest, ARestoredProbeStaysWhereItIs) {
  document.mapState.setProbePosition(1.5, -0.8, 0.1);
  makeServices();  // as a freshly built processor finds its restored probe
  const juce::Point<double> restored = probe();
  EXPECT_NEAR(restored.x, 1.5, 1e-6);
  // Forty ticks exceed a whole glide, so any leftover target would have pulled the probe away.
  tick(40);
  EXPECT_EQ(probe(), restored);

  // The same after a state was loaded under running services.
  document.mapState.setProbePosition(-0.5, 0.25, 0.1);
  services->stateRestored();
  const juce::Point<double> loaded = probe();
  tick(40);
  EXPECT_EQ(probe(), loaded);
}

TEST_F(ProbeGlideTest, ASecondJumpRestartsTheGlide) {
  document.mapState.setProbePosition(0.0, 0.0, 0.1);
  services->glide().jumpTo(1.0, 1.0);
  tick(20);
  const juce::Point<double> middle = probe();
  services->glide().jumpTo(-1.0, 0.0);
  // The second jump gets its full 30 ticks, not the 10 left over from the first, and starts from
  // wherever the probe has got to.
  for (int k = 1; k <= 30; ++k) tick();
  EXPECT_NEAR(probe().x, -1.0 + (middle.x + 1.0) * std::pow(0.7, 30), 1e-5);
  EXPECT_NEAR(probe().y, middle.y * std::pow(0.7, 30), 1e-5);
  const juce::Point<double> settled = probe();
  tick();
  EXPECT_EQ(probe(), settled);
}

TEST_F(ProbeGlideTest, NonFiniteTargetsAreIgnored) {
  document.mapState.setProbePosition(0.5, 0.5, 0.1);
  services->glide().settleAt(document.mapState);
  const juce::Point<double> before = probe();
  // One bad coordinate rejects the whole jump, including the finite one.
  services->glide().jumpTo(std::nan(""), 0.0);
  services->glide().jumpTo(0.0, INFINITY);
  tick(3);
  EXPECT_EQ(probe(), before);
}

}  // namespace
}  // namespace morvanta::test
