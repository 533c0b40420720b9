/*
 * Drives a tracking decoder with hand-written score frames and checks the bin it picks, the
 * penalty for jumping away from the previous bin, and the encoding handed to the value layer. The
 * hidden frame doubles as the scores, so a test sets the scores directly through its input. The
 * previous bin carries over from step to step until reset(), so tests that need an unpenalised
 * frame use a new rig or reset first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OperatorTestKit.h"
#include "engine/ops/TrackingDecoderNode.h"

namespace morvanta {
namespace {

using test::FunctionLayer;

// A decoder whose trunk passes the input on, whose scores are the hidden
// frame itself, voicing constant 1, side the frame index, and whose value
// is the first encoding element (sin k); the value inputs are recorded.
struct DecoderRig {
  explicit DecoderRig(int e = 2, int scoreLatency = 0) : decoder(backend(), 7, e) {
    auto value = std::make_unique<FunctionLayer>(backend(), [this](const std::vector<float>& in, int) {
      valueInputs.push_back(in);
      // The encoding is at the end of the value input, so counting back by its size finds its
      // first element for any frame width.
      return std::vector<float>{in[in.size() - static_cast<std::size_t>(decoder.encodingSize())]};
    });
    bound = test::attachAll(
        decoder,
        test::nodes(test::identityLayer(backend()), test::identityLayer(backend(), scoreLatency),
                    test::constantLayer(backend(), {1.0f}),
                    std::make_unique<FunctionLayer>(
                        backend(), [](const std::vector<float>&, int i) { return std::vector<float>{float(i)}; }),
                    std::move(value)));
  }
  ComputeBackend* backend() { return &portable; }
  // A null `side` means that the side values are not collected.
  void step(const std::vector<std::vector<float>>& scores, std::vector<float>* side = nullptr) {
    TensorList input = test::framesList(backend(), scores);
    decoder.trackingDecodeStep(records, side, input);
  }

  PortableBackend portable;
  TrackingDecoderNode decoder;
  bool bound = false;
  std::vector<PitchFrame> records;
  std::vector<std::vector<float>> valueInputs;
};

std::vector<float> oneHot(int width, int at) {
  std::vector<float> v(static_cast<std::size_t>(width), 0.0f);
  v[static_cast<std::size_t>(at)] = 1.0f;
  return v;
}

TEST(TrackingDecoder, JumpsOfSixOrMoreBinsLoseTwoTenthsPerBinBeyondFive) {
  DecoderRig rig;
  ASSERT_TRUE(rig.bound);
  rig.step({oneHot(21, 10)});
  EXPECT_EQ(rig.decoder.previousBin(), 10);
  // All scores are zero, so what remains in lastScores() is the penalty alone.
  rig.step({std::vector<float>(21, 0.0f)});
  const VectorTensor& penalised = rig.decoder.lastScores()[0];
  for (int j = 5; j <= 15; ++j) EXPECT_EQ(penalised.get(j), 0.0f) << j;
  // Bin 16 is 6 away from bin 10, one beyond the free 5, and loses 0.2; bin 0 is 10 away and loses
  // 5 * 0.2 = 1.
  EXPECT_FLOAT_EQ(penalised.get(16), -0.2f);
  EXPECT_FLOAT_EQ(penalised.get(4), -0.2f);
  EXPECT_FLOAT_EQ(penalised.get(0), -1.0f);
  EXPECT_FLOAT_EQ(penalised.get(20), -1.0f);
}

TEST(TrackingDecoder, TheFirstFrameOfAStreamIsNotPenalised) {
  DecoderRig rig;
  rig.step({std::vector<float>(21, 0.0f)});
  for (int j = 0; j < 21; ++j) EXPECT_EQ(rig.decoder.lastScores()[0].get(j), 0.0f);
  rig.step({oneHot(21, 20)});
  rig.decoder.reset();
  // -1 means there is no previous bin. With 21 bins, some bin lies at least 10 from any previous
  // one, so a track that outlived the reset would show up as a penalty below.
  EXPECT_EQ(rig.decoder.previousBin(), -1);
  rig.step({std::vector<float>(21, 0.0f)});
  for (int j = 0; j < 21; ++j) EXPECT_EQ(rig.decoder.lastScores()[0].get(j), 0.0f);
}

TEST(TrackingDecoder, TiesAndNaNKeepTheLowerBin) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A later score has to be strictly greater to win. Comparisons with NaN are false, so a NaN in
  // bin 0 keeps its place against 9, while one in bin 1 is passed over and 4 wins.
  const std::vector<std::pair<std::vector<float>, int>> table = {
      {{0.0f, 3.0f, 1.0f, 3.0f}, 1}, {{2.0f, 2.0f}, 0}, {{5.0f}, 0}, {{nan, 9.0f, 9.0f}, 0}, {{1.0f, nan, 4.0f}, 2}};
  for (const auto& [scores, expected] : table) {
    // A new rig per row keeps the previous row's bin from penalising this one.
    DecoderRig rig;
    rig.step({scores});
    EXPECT_EQ(rig.decoder.previousBin(), expected);
    EXPECT_FLOAT_EQ(rig.records[0].value, std::sin(static_cast<float>(expected)));
  }
}

TEST(TrackingDecoder, EncodingOfSizeTwoIsExactlySineAndCosineOfTheBin) {
  DecoderRig rig(2);
  rig.step({oneHot(40, 37)});
  ASSERT_EQ(rig.valueInputs.size(), 1u);
  const std::vector<float>& in = rig.valueInputs[0];
  ASSERT_EQ(in.size(), 42u);
  EXPECT_EQ(in[40], std::sin(37.0f));
  EXPECT_EQ(in[41], std::cos(37.0f));
  EXPECT_EQ(in[37], 1.0f);  // the hidden frame comes first
}

TEST(TrackingDecoder, EncodingFollowsTheBaseTenThousandFormula) {
  DecoderRig rig(8);
  rig.step({oneHot(30, 25)});
  const std::vector<float>& in = rig.valueInputs[0];
  for (int i = 0; i < 4; ++i) {
    // For bin 25 the angles are 25, 2.5, 0.25 and 0.025. The four sines come first, at 30 to 33,
    // then the four cosines, at 34 to 37.
    const float angle = 25.0f / std::pow(10000.0f, static_cast<float>(2 * i) / 8.0f);
    EXPECT_FLOAT_EQ(in[static_cast<std::size_t>(30 + i)], std::sin(angle));
    EXPECT_FLOAT_EQ(in[static_cast<std::size_t>(34 + i)], std::cos(angle));
  }
}

TEST(TrackingDecoder, SideValuesGrowWithTheRecords) {
  DecoderRig rig;
  std::vector<float> side;
  rig.step({oneHot(8, 1), oneHot(8, 2), oneHot(8, 3)}, &side);
  EXPECT_EQ(rig.records.size(), 3u);
  EXPECT_EQ(side, (std::vector<float>{0.0f, 1.0f, 2.0f}));
  // Without a side vector the record is still appended, and the earlier vector keeps its 3 values.
  rig.step({oneHot(8, 4)});
  EXPECT_EQ(rig.records.size(), 4u);
  EXPECT_EQ(side.size(), 3u);
  for (const PitchFrame& r : rig.records) {
    EXPECT_EQ(r.logarithmic, 1);
    EXPECT_EQ(r.voiced, 1);
  }
}

TEST(TrackingDecoder, AnEmptyInputAppendsNothingAndKeepsTheTrack) {
  DecoderRig rig;
  rig.step({oneHot(8, 5)});
  rig.step({});
  EXPECT_EQ(rig.records.size(), 1u);
  // A block that completes no frame must not count as a new stream, or the next frame would escape
  // the jump penalty.
  EXPECT_EQ(rig.decoder.previousBin(), 5);
}

TEST(TrackingDecoder, LayersThatHoldFramesBackAfterTheTrunkFailTheBind) {
  // The penalty on a frame needs the bin of the frame before it, which delayed scores would not
  // have supplied yet.
  DecoderRig rig(2, 1);
  EXPECT_FALSE(rig.bound);
}

}  // namespace
}  // namespace morvanta
