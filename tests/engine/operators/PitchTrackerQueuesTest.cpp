/*
 * Feeds short blocks of a test signal to two kinds of pitch tracker and checks which frames wait
 * between calls, how waiting frames are paired, and what a reset or a clone carries over. The rigs
 * build a tracker from layers with known outputs that record their inputs, so a record can be
 * traced back to its frame. Their two branches share a hop of 4 but need 8 and 4 samples for a
 * frame: after 24 samples they have completed 5 and 6, and the sixth waits in a queue. Records are
 * appended to the caller's vector, so counts grow from one feed to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "OperatorTestKit.h"
#include "engine/ops/PositionalEncodingNode.h"
#include "engine/ops/SpectralPitchTrackerNode.h"
#include "engine/ops/TensorPairNode.h"
#include "engine/ops/TrackingDecoderNode.h"
#include "support/ModelFixtures.h"

namespace morvanta {
namespace {

using test::FunctionLayer;
using test::nodes;

// Even frames give 1 and odd frames -1, which the tracker turns into voiced 1 and 0; the parity of
// a record's voicing therefore identifies its frame.
std::vector<float> alternateVoicing(const std::vector<float>&, int i) { return {i % 2 == 0 ? 1.0f : -1.0f}; }

// A positional-encoding tracker over two branches (frames of 8 and 4
// samples, hop 4, so the second completes a frame 4 samples earlier),
// N = 5, E = 2. Scores: the constant {0, 3, 3}; voicing alternates; the value
// is the frame's index, delayed by `valueLatency` frames.
struct EncodingRig {
  // The default scores tie bins 1 and 2 at 3, so the encoding that reaches the value layer shows
  // which of them won.
  explicit EncodingRig(int valueLatency = 0, std::vector<float> scores = {0.0f, 3.0f, 3.0f})
      : weights(&portable), tracker(&portable, {2, 5, 2, {4}}) {
    // The lambda captures `this` to fill valueInputs, so a rig must stay where it was constructed;
    // copying or moving it would leave the layer writing to the old object.
    auto value = std::make_unique<FunctionLayer>(
        &portable,
        [this](const std::vector<float>& in, int i) {
          valueInputs.push_back(in);
          return std::vector<float>{static_cast<float>(i)};
        },
        valueLatency);
    // Children are bound by position: the grid, one STFT per branch, the trunk, one layer per
    // variant, then scores, voicing and value. An FFT of 8 gives 8 / 2 + 1 = 5 bins, which is the
    // N of the tracker's shape.
    bound = test::attachAll(
        tracker, nodes(test::gridNode(weights), test::stftNode(&portable, 8, 4, 8), test::stftNode(&portable, 8, 4, 4),
                       test::identityLayer(&portable), test::identityLayer(&portable),
                       test::constantLayer(&portable, std::move(scores)),
                       std::make_unique<FunctionLayer>(&portable, alternateVoicing), std::move(value)));
  }
  void feed(int count) {
    const std::vector<float> x = test::testSignal(count);
    tracker.process(records, x.data(), count, false);
  }

  // Declared first so that it is constructed before, and destroyed after, the weights and the
  // tracker that are given its address.
  PortableBackend portable;
  test::Weights weights;
  PositionalEncodingNode tracker;
  bool bound = false;
  std::vector<PitchFrame> records;
  // One entry per frame that reached the value layer: the hidden frame followed by the encoding.
  std::vector<std::vector<float>> valueInputs;
};

TEST(PositionalEncodingQueues, ASurplusFrameOfOneBranchWaitsForTheNextBlock) {
  EncodingRig rig;
  ASSERT_TRUE(rig.bound);
  rig.feed(4);
  // Four samples fill a frame of branch 1 but half a frame of branch 0, so there is nothing to
  // pair yet.
  EXPECT_EQ(rig.tracker.branchQueueLength(0), 0u);
  EXPECT_EQ(rig.tracker.branchQueueLength(1), 1u);
  EXPECT_TRUE(rig.records.empty());
  rig.feed(4);
  EXPECT_EQ(rig.records.size(), 1u);
  // Branch 1 completed a second frame in this block. Its first one was used up by the new record,
  // so the queue stays at one and does not grow with the stream.
  EXPECT_EQ(rig.tracker.branchQueueLength(1), 1u);
  // The features of that record are branch 0's first frame beside branch 1's first.
  ASSERT_EQ(rig.valueInputs.size(), 1u);
  // Two branches of 5 bins make 10 elements, and the encoding adds E = 2.
  EXPECT_EQ(rig.valueInputs[0].size(), 10u + 2u);
}

TEST(PositionalEncodingQueues, ATieEncodesTheLowerBinAndVoicingStaysPairedWithValues) {
  for (int latency : {0, 2}) {
    EncodingRig rig(latency);
    for (int block = 0; block < 12; ++block) rig.feed(4);
    // Twelve blocks are 48 samples, of which branch 0 makes (48 - 8) / 4 + 1 = 11 frames. A
    // latency of 2 leaves 9 records.
    EXPECT_EQ(rig.records.size(), 11u - static_cast<std::size_t>(latency));
    // The voicing layer has no delay, so its results are ready before the values they belong to.
    // They must be queued, one for each frame the value layer still holds, or a record would
    // combine two different frames.
    EXPECT_EQ(rig.tracker.voicingQueueLength(), static_cast<std::size_t>(latency));
    for (std::size_t n = 0; n < rig.records.size(); ++n) {
      EXPECT_EQ(rig.records[n].value, static_cast<float>(n));
      EXPECT_EQ(rig.records[n].voiced, n % 2 == 0 ? 1 : 0) << n;
      EXPECT_EQ(rig.records[n].logarithmic, 1);
    }
    for (const auto& in : rig.valueInputs) {
      // The encoding starts at index 10, behind the hidden frame. With E = 2 the angle is the bin
      // itself, so sin(1) and cos(1) prove that bin 1 won; bin 2 would give sin(2).
      EXPECT_EQ(in[10], std::sin(1.0f));
      EXPECT_EQ(in[11], std::cos(1.0f));
    }
  }
}

TEST(PositionalEncodingQueues, AfterResetTheNextBlockBehavesAsTheFirst) {
  EncodingRig rig(2);
  for (int block = 0; block < 5; ++block) rig.feed(4);
  // Twenty samples make 4 frames and the latency holds back 2, which leaves 2 records. If the
  // delays and queues outlived the reset, the second run would release 5 records, one per block.
  const std::vector<PitchFrame> first = rig.records;
  rig.tracker.reset();
  EXPECT_TRUE(rig.tracker.fresh());
  // The vector belongs to the caller and process() appends to it, so it has to be emptied
  // separately from the tracker.
  rig.records.clear();
  for (int block = 0; block < 5; ++block) rig.feed(4);
  ASSERT_EQ(rig.records.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(rig.records[i].value, first[i].value);
    EXPECT_EQ(rig.records[i].voiced, first[i].voiced);
  }
}

// Selection is by index, not by variant value: the shape lists the values 10 and 20, and index 1
// refers to 20.
TEST(PositionalEncodingClones, AVariantSelectedOnACloneIsTheOneUsed) {
  PortableBackend portable;
  test::Weights weights(&portable);
  PositionalEncodingNode tracker(&portable, {1, 5, 2, {10, 20}});
  const auto marked = [&portable](float mark) {
    // `mark` is copied into the inner lambda because the layer outlives this call; a reference to
    // the parameter would dangle.
    return std::make_unique<FunctionLayer>(&portable, [mark](const std::vector<float>& in, int) {
      std::vector<float> out = in;
      out[0] = mark;
      return out;
    });
  };
  // The value is element 0 of the hidden frame: the variant's mark.
  ASSERT_TRUE(test::attachAll(
      tracker,
      nodes(test::gridNode(weights), test::stftNode(&portable, 8, 4, 8), test::identityLayer(&portable), marked(1.0f),
            marked(2.0f), test::constantLayer(&portable, {0.0f}), test::constantLayer(&portable, {1.0f}),
            std::make_unique<FunctionLayer>(
                &portable, [](const std::vector<float>& in, int) { return std::vector<float>{in[0]}; }))));
  EXPECT_EQ(tracker.variantCount(), 2);
  EXPECT_EQ(tracker.variantValue(1), 20);
  // With no explicit choice the last variant is active.
  EXPECT_EQ(tracker.selectedVariant(), 1);
  auto clone = test::as<PositionalEncodingNode>(tracker.clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->selectedVariant(), 1);
  clone->selectVariant(0);
  const std::vector<float> x = test::testSignal(24);
  std::vector<PitchFrame> fromClone, fromOriginal;
  clone->process(fromClone, x.data(), 24, false);
  tracker.process(fromOriginal, x.data(), 24, false);
  // 24 samples make (24 - 8) / 4 + 1 = 5 frames. The assertion also keeps the next loop from
  // passing on an empty vector.
  ASSERT_EQ(fromClone.size(), 5u);
  for (const PitchFrame& r : fromClone) EXPECT_EQ(r.value, 1.0f);
  // The original still uses variant 1, so the choice made on the clone did not reach it.
  for (const PitchFrame& r : fromOriginal) EXPECT_EQ(r.value, 2.0f);
  // A negative index moves the selection from 0 back to 1, the last variant.
  clone->selectVariant(-1);
  EXPECT_EQ(clone->selectedVariant(), 1);
}

TEST(PositionalEncodingQueues, BindRefusesBranchesItCannotAlign) {
  PortableBackend portable;
  test::Weights weights(&portable);
  struct Case {
    const char* name;
    // Owning the node makes Case move-only, which is why the table is filled with push_back: an
    // initializer list could only copy its elements.
    std::unique_ptr<StftNode> second;
  };
  std::vector<Case> cases;
  cases.push_back({"complex frames", test::stftNode(&portable, 8, 4, 8, 0, 0, false)});
  cases.push_back({"another hop", test::stftNode(&portable, 8, 2, 8)});
  // An FFT of 4 gives 4 / 2 + 1 = 3 bins, fewer than the N = 5 the tracker is built with.
  cases.push_back({"fewer bins than N", test::stftNode(&portable, 4, 4, 4)});
  for (Case& c : cases) {
    // A new tracker is needed for each case because binding takes ownership of the children. The
    // list has as many children as EncodingRig's, so the count is not what the bind objects to.
    PositionalEncodingNode tracker(&portable, {2, 5, 2, {4}});
    EXPECT_FALSE(test::attachAll(
        tracker, nodes(test::gridNode(weights), test::stftNode(&portable, 8, 4, 8), std::move(c.second),
                       test::identityLayer(&portable), test::identityLayer(&portable), test::identityLayer(&portable),
                       test::identityLayer(&portable), test::identityLayer(&portable))))
        << c.name;
  }
}

// A spectral tracker over the same two branches: bands of width 3 from
// both (or one band), band layers that record their input and double it,
// a final layer that records its input, one decoder, `heads` heads.
struct SpectralRig {
  // The 3 and 2 behind the floor are the widths of the two outputs of a head, matching the layers
  // built below.
  explicit SpectralRig(std::vector<SpectralPitchTrackerNode::Band> bands, int heads = 0)
      : tracker(&portable, {0.001f, 3, 2, 2, 1, heads, std::move(bands)}) {
    std::vector<std::unique_ptr<GraphNode>> kids =
        nodes(test::stftNode(&portable, 8, 4, 8), test::stftNode(&portable, 8, 4, 4));
    // The count comes from the tracker's shape because `bands` has already been moved from in the
    // initializer list.
    for (std::size_t b = 0; b < tracker.shape().bands.size(); ++b)
      kids.push_back(std::make_unique<FunctionLayer>(&portable, [this, b](const std::vector<float>& in, int) {
        // `b` is captured by value so that each layer keeps its own slot. The array has four
        // slots, so a rig can have at most four bands.
        bandInputs[b].push_back(in);
        std::vector<float> out = in;
        for (float& x : out) x *= 2.0f;
        return out;
      }));
    kids.push_back(std::make_unique<FunctionLayer>(&portable, [this](const std::vector<float>& in, int) {
      finalInputs.push_back(in);
      return in;
    }));
    // The five children are trunk, scores, voicing, side and value, so each record is voiced and
    // has the value 5.
    auto decoder = std::make_unique<TrackingDecoderNode>(&portable, 0, 2);
    test::attachAll(*decoder, nodes(test::identityLayer(&portable), test::identityLayer(&portable),
                                    test::constantLayer(&portable, {1.0f}), test::constantLayer(&portable, {0.0f}),
                                    test::constantLayer(&portable, {5.0f})));
    kids.push_back(std::move(decoder));
    for (int h = 0; h < heads; ++h) {
      auto head = std::make_unique<TensorPairNode>(&portable);
      // Neither layer outputs a distribution: for h = 0 the first gives {0, 1, -2}, which sums to
      // -1. Sums of 1 seen later must come from normalisation after these layers.
      test::attachAll(*head, nodes(std::make_unique<FunctionLayer>(&portable,
                                                                   [h](const std::vector<float>& in, int) {
                                                                     return std::vector<float>{in[0] * h, 1.0f, -2.0f};
                                                                   }),
                                   std::make_unique<FunctionLayer>(&portable, [h](const std::vector<float>&, int i) {
                                     return std::vector<float>{static_cast<float>(h + i), 0.5f};
                                   })));
      kids.push_back(std::move(head));
    }
    // The result is stored rather than asserted, because some tests expect the bind to fail.
    bound = test::attachAll(tracker, std::move(kids));
  }
  void feed(int count) {
    const std::vector<float> x = test::testSignal(count);
    tracker.process(records, x.data(), count, false);
  }

  PortableBackend portable;
  SpectralPitchTrackerNode tracker;
  bool bound = false;
  std::vector<PitchFrame> records;
  // Indexed by band, then frame, then bin within the band.
  std::vector<std::vector<float>> bandInputs[4];
  std::vector<std::vector<float>> finalInputs;
};

TEST(SpectralTrackerQueues, FramesOfTheBranchThatRunsAheadWaitForTheNextCall) {
  SpectralRig rig({{0, 0, 3}, {1, 2, 3}});
  ASSERT_TRUE(rig.bound);
  rig.feed(24);  // 5 frames of 8 samples, 6 of 4
  // bandFrames() covers the latest process() call: 5 here, then 1 after the next feed, while
  // records keeps accumulating.
  EXPECT_EQ(rig.tracker.bandFrames(), 5u);
  EXPECT_EQ(rig.bandInputs[0].size(), 5u);
  EXPECT_EQ(rig.tracker.branchQueueLength(1), 1u);
  EXPECT_EQ(rig.records.size(), 5u);
  rig.feed(4);
  EXPECT_EQ(rig.tracker.bandFrames(), 1u);
  EXPECT_EQ(rig.records.size(), 6u);
  EXPECT_EQ(rig.tracker.branchQueueLength(1), 1u);
  // This 5 is the decoder's constant output, not the index of the sixth record.
  EXPECT_EQ(rig.records.back().value, 5.0f);
}

TEST(SpectralTrackerQueues, BandsOfOneWidthShareAScratchListAndEachReadsItsOwnBins) {
  SpectralRig rig({{0, 0, 3}, {1, 2, 3}});
  // A band is given as branch, first bin and width. Both have width 3, so one list serves them,
  // and the checks below show that sharing it does not mix their contents.
  EXPECT_EQ(rig.tracker.scratchListCount(), 1u);
  rig.feed(8);
  ASSERT_EQ(rig.bandInputs[0].size(), 1u);
  ASSERT_EQ(rig.bandInputs[1].size(), 1u);
  // Band 0: branch 0 bins 0..2; band 1: branch 1 bins 2..4, both compressed.
  auto branch0 = test::stftNode(&rig.portable, 8, 4, 8), branch1 = test::stftNode(&rig.portable, 8, 4, 4);
  TensorList f0, f1;
  const std::vector<float> x = test::testSignal(8);
  // Separate STFT nodes recompute the spectra so that the rig's own buffered samples stay
  // untouched. Eight samples give branch 1 two frames, of which f1[0] is the one paired with
  // branch 0's frame.
  branch0->analyze(f0, x.data(), 8, false);
  branch1->analyze(f1, x.data(), 8, false);
  for (int k = 0; k < 3; ++k) {
    // Band inputs are compressed by floorLogSingle with the floor 0.001 from the shape. Band 1
    // starts at bin 2, hence the offset 2 + k.
    EXPECT_FLOAT_EQ(rig.bandInputs[0][0][static_cast<std::size_t>(k)], floorLogSingle(f0[0].get(k), 0.001f));
    EXPECT_FLOAT_EQ(rig.bandInputs[1][0][static_cast<std::size_t>(k)], floorLogSingle(f1[0].get(2 + k), 0.001f));
  }
  // The band sum is the sum of both doubled bands.
  ASSERT_EQ(rig.finalInputs.size(), 1u);
  for (int k = 0; k < 3; ++k)
    EXPECT_FLOAT_EQ(
        rig.finalInputs[0][static_cast<std::size_t>(k)],
        2.0f * (rig.bandInputs[0][0][static_cast<std::size_t>(k)] + rig.bandInputs[1][0][static_cast<std::size_t>(k)]));
}

TEST(SpectralTrackerQueues, OneBandGivesABandSumEqualToItsOutput) {
  SpectralRig rig({{1, 1, 4}});
  rig.feed(12);
  ASSERT_EQ(rig.finalInputs.size(), rig.bandInputs[0].size());
  // Exact comparison is possible because doubling a float does not round and no second band is
  // added.
  for (std::size_t t = 0; t < rig.finalInputs.size(); ++t)
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(rig.finalInputs[t][k], 2.0f * rig.bandInputs[0][t][k]);
}

TEST(SpectralTrackerQueues, EveryHeadFrameIsADistribution) {
  for (int heads : {0, 1, 3}) {
    SpectralRig rig({{0, 0, 3}}, heads);
    ASSERT_TRUE(rig.bound);
    rig.feed(20);
    TensorList a, c;
    // The heads work on the final output left by the last process() call, so this has to follow
    // feed(). The flag passed in comes out as endOfStream, even when there are no heads.
    rig.tracker.computeFeatureHeads(a, c, true);
    EXPECT_TRUE(a.endOfStream);
    if (heads == 0) {
      EXPECT_TRUE(a.empty());
      EXPECT_TRUE(c.empty());
      continue;
    }
    ASSERT_EQ(a.size(), rig.tracker.finalOutput().size());
    for (const TensorList* list : {&a, &c}) {
      for (const auto& frame : list->tensors) {
        double sum = 0.0;
        for (float v : frame->toVector()) sum += v;
        // The sum is taken over the whole frame: with three heads, `a` has 9 elements that
        // together sum to 1, not 1 per head.
        EXPECT_NEAR(sum, 1.0, 1e-6);
      }
    }
    EXPECT_EQ(a[0].size(), 3 * heads);
    EXPECT_EQ(c[0].size(), 2 * heads);
  }
}

TEST(SpectralTrackerQueues, BindRefusesBandsAndBranchesItCannotRead) {
  // Valid branch indices are 0 and 1, so 2 is out of range. A band from bin 3 of width 3 would
  // need bins 3 to 5, but an FFT of 8 ends at bin 4.
  const std::vector<std::pair<const char*, std::vector<SpectralPitchTrackerNode::Band>>> cases = {
      {"branch index beyond B", {{2, 0, 3}}}, {"band beyond the bins", {{0, 3, 3}}}};
  for (const auto& [name, bands] : cases) {
    SpectralRig rig(bands);
    EXPECT_FALSE(rig.bound) << name;
  }
}

// A decoder whose value is the constant `value`, over 5-element frames.
NodeSpec constantDecoder(test::ModelFixtures& f, std::uint32_t variant, float value) {
  // One row of 7 columns: 5 hidden elements plus 2 of encoding. With zero weights the bias alone
  // sets the output, so the value does not depend on the signal or the chosen bin.
  DenseWeights zero{1, 7, std::vector<float>(7, 0.0f)};
  return build::trackingDecoder(variant, 2, build::sequential({}), f.linear(5, 3), f.linear(5, 1), f.linear(5, 1),
                                build::linear(build::matrix(zero), build::vector({value})));
}

TEST(SpectralTrackerClones, ADecoderSelectedOnACloneIsTheOneUsed) {
  test::OperatorLoader loader;
  test::ModelFixtures f;
  build::Stft stft;
  stft.fftLength = 8;
  stft.hop = 4;
  stft.frameLength = 8;
  // The single band takes all 5 bins of the FFT of 8, as the 5-element decoder inputs require.
  NodeSpec spec =
      build::spectralPitchTracker({0.001f, 0, 0, {{0, 0, 5}}}, {build::stft(stft)}, {build::sequential({})},
                                  build::sequential({}), {constantDecoder(f, 3, 1.5f), constantDecoder(f, 9, 2.5f)});
  auto tracker = loader.loadAs<SpectralPitchTrackerNode>(spec);
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->decoderCount(), 2);
  EXPECT_EQ(tracker->selectedDecoder(), 1);
  EXPECT_EQ(tracker->decoderVariantValue(0), 3u);
  EXPECT_EQ(tracker->decoderVariantValue(1), 9u);
  auto clone = test::as<SpectralPitchTrackerNode>(tracker->clone(nullptr));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->selectedDecoder(), 1);
  // The argument is the position 0, not the variant value 3. The two decoders output 1.5 and 2.5,
  // so a record's value tells which one ran.
  clone->selectDecoder(0);
  const std::vector<float> x = test::testSignal(40);
  std::vector<PitchFrame> fromClone, fromOriginal;
  clone->process(fromClone, x.data(), 40, false);
  tracker->process(fromOriginal, x.data(), 40, false);
  ASSERT_FALSE(fromClone.empty());
  for (const PitchFrame& r : fromClone) EXPECT_EQ(r.value, 1.5f);
  for (const PitchFrame& r : fromOriginal) EXPECT_EQ(r.value, 2.5f);
  // A clone of the clone selects the last decoder again.
  EXPECT_EQ(test::as<SpectralPitchTrackerNode>(clone->clone(nullptr))->selectedDecoder(), 1);
}

}  // namespace
}  // namespace morvanta
