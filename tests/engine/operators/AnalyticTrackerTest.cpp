#include <gtest/gtest.h>

#include <cmath>

#include "OperatorTestKit.h"
#include "engine/modelwriter/AnalyticPitchTracker.h"
#include "engine/modelwriter/PitchSweep.h"
#include "engine/ops/OperatorSupport.h"
#include "engine/ops/PositionalEncodingNode.h"
#include "engine/ops/SpectralPitchTrackerNode.h"
#include "support/AllocationCounter.h"

namespace morvanta {
namespace {

// Feeds the signal in calls of `block` samples (0: one call), flagging the last.
std::vector<PitchFrame> track(PitchTracker& tracker, const std::vector<float>& x, int block) {
  std::vector<PitchFrame> records;
  const int n = static_cast<int>(x.size());
  const int step = block <= 0 ? n : block;
  for (int at = 0; at < n; at += step) {
    const int count = std::min(step, n - at);
    tracker.process(records, x.data() + at, count, at + count >= n);
  }
  return records;
}

void expectSameRecords(const std::vector<PitchFrame>& a, const std::vector<PitchFrame>& b) {
  ASSERT_EQ(a.size(), b.size());
  int differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i].value - b[i].value) > 1e-6f || a[i].voiced != b[i].voiced) ++differing;
  }
  EXPECT_EQ(differing, 0);
}

class AnalyticTracker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sweep_ = new std::vector<float>(analytic::harmonicSweep()); }
  static void TearDownTestSuite() { delete sweep_; }
  static const std::vector<float>& sweep() { return *sweep_; }

  test::OperatorLoader loader;

 private:
  static std::vector<float>* sweep_;
};
std::vector<float>* AnalyticTracker::sweep_ = nullptr;

TEST_F(AnalyticTracker, TheValueFitMissesNoGridBinByACent) {
  const analytic::PitchTrackerOptions options;
  const analytic::ValueFit fit = analytic::valueWeights(options, 3);
  const PositionalEncoding encoding(options.encodingSize);
  std::vector<float> code(static_cast<std::size_t>(options.encodingSize));
  double worst = 0.0;
  for (int k = 0; k < options.gridBins; ++k) {
    encoding.encode(k, code.data());
    float value = fit.bias;
    for (int j = 0; j < options.encodingSize; ++j)
      value += fit.weights.values[static_cast<std::size_t>(3 + j)] * code[static_cast<std::size_t>(j)];
    worst =
        std::max(worst, std::fabs(1200.0 / std::log(2.0) * (value - std::log(analytic::gridFrequency(options, k)))));
  }
  EXPECT_LT(worst, 1.0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(fit.weights.values[static_cast<std::size_t>(j)], 0.0f);
}

TEST_F(AnalyticTracker, TracksTheSweepInWorkerSizedCallsAndKeepsSilenceUnvoiced) {
  auto tracker = loader.loadAs<PositionalEncodingNode>(analytic::pitchTracker());
  ASSERT_NE(tracker, nullptr);
  const std::vector<PitchFrame> records = track(*tracker, sweep(), 16);
  const analytic::SweepScore score = analytic::scoreSweep(records);
  EXPECT_EQ(score.nonFinite, 0);
  ASSERT_GT(score.toneFrames, 1500);
  EXPECT_GE(score.voicedToneFrames, score.toneFrames * 95 / 100);
  EXPECT_GE(score.withinPercent(), 95.0);
  EXPECT_LE(score.worstCents, 600.0);
  ASSERT_GT(score.silentFrames, 300);
  EXPECT_GE(score.unvoicedSilentFrames * 100, score.silentFrames * 99);
  EXPECT_EQ(tracker->shapeMismatches(), 0);
  // One call gives the same records.
  tracker->reset();
  expectSameRecords(track(*tracker, sweep(), 0), records);
}

TEST_F(AnalyticTracker, TheSameWeightsInTheSpectralTrackerDoNotDependOnTheBlockSplit) {
  auto tracker = loader.loadAs<SpectralPitchTrackerNode>(analytic::spectralPitchTracker());
  ASSERT_NE(tracker, nullptr);
  const std::vector<PitchFrame> small = track(*tracker, sweep(), 16);
  EXPECT_GT(small.size(), 1900u);
  tracker->reset();
  expectSameRecords(track(*tracker, sweep(), 0), small);
  const analytic::SweepScore score = analytic::scoreSweep(small);
  EXPECT_EQ(score.nonFinite, 0);
  EXPECT_EQ(tracker->shapeMismatches(), 0);
}

// After a second of warm-up, a further second in 16-sample calls allocates
// nothing: the worker's rhythm of 0- and 1-frame blocks reuses every vector.
template <typename Tracker>
long allocationsOfASteadySecond(Tracker& tracker, const std::vector<float>& x) {
  std::vector<PitchFrame> records;
  records.reserve(1000);
  for (int at = 48000; at < 96000; at += 16) tracker.process(records, x.data() + at, 16, false);
  const long before = test::allocationCount();
  for (int at = 96000; at < 144000; at += 16) tracker.process(records, x.data() + at, 16, false);
  return test::allocationCount() - before;
}

TEST_F(AnalyticTracker, SteadyStreamsAllocateNothing) {
  auto positional = loader.loadAs<PositionalEncodingNode>(analytic::pitchTracker());
  auto spectral = loader.loadAs<SpectralPitchTrackerNode>(analytic::spectralPitchTracker());
  ASSERT_TRUE(positional && spectral);
  EXPECT_EQ(allocationsOfASteadySecond(*positional, sweep()), 0);
  EXPECT_EQ(allocationsOfASteadySecond(*spectral, sweep()), 0);
}

TEST_F(AnalyticTracker, DigitalSilenceAndNaNSamplesGiveFiniteRecords) {
  auto tracker = loader.loadAs<SpectralPitchTrackerNode>(analytic::spectralPitchTracker());
  ASSERT_NE(tracker, nullptr);
  std::vector<float> x(48000, 0.0f);
  for (std::size_t i = 20000; i < 20100; ++i) x[i] = std::numeric_limits<float>::quiet_NaN();
  for (const PitchFrame& r : track(*tracker, x, 480)) EXPECT_TRUE(std::isfinite(r.value));
}

}  // namespace
}  // namespace morvanta
