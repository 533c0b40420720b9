/*
 * Runs a NeuralFilterStage built from simple layers whose combined effect is to pass samples
 * through, so its buffering can be checked by plain comparison. The fixture loads the layers,
 * hands them to the stage and feeds one excitation block with one conditioning frame per call. The
 * tests then follow three things through the stage: the samples, the noise frames that wait for
 * conditioning, and the state of the noise generator across a reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/modelwriter/VoiceHostModel.h"
#include "engine/modules/ConditionedLayerNode.h"
#include "engine/voice/NeuralFilterStage.h"
#include "tests/engine/voice/VoiceEngineFixtures.h"

namespace morvanta {
namespace {

using test::VoiceLoader;

// Owns what the stage works with. The stage gets plain pointers to the four layers, so it is
// declared last: members are destroyed in reverse order, and the stage goes before the layers it
// points to.
struct StageFixture {
  VoiceLoader loader;
  std::unique_ptr<LayerNode> output;
  std::unique_ptr<LayerNode> input;
  std::unique_ptr<ConditionedLayerNode> condition;
  std::unique_ptr<LayerNode> mix;
  std::shared_ptr<BufferPool> framePool;
  std::unique_ptr<NeuralFilterStage> stage;

  StageFixture(int frameSize, int conditioningWidth, bool gate) {
    output = loader.loadAs<LayerNode>(build::pairUnpackingLayer());
    input = loader.loadAs<LayerNode>(build::pairPackingLayer());
    condition = loader.loadAs<ConditionedLayerNode>(build::pairSelectingLayer(conditioningWidth));
    mix = loader.loadAs<LayerNode>(build::sequential({}));
    // EXPECT is used because the ASSERT macros cannot be used in a constructor. A layer that
    // failed to load is reported here, but construction carries on.
    EXPECT_TRUE(output && input && condition && mix);
    framePool = makeBufferPool(frameSize);
    stage = std::make_unique<NeuralFilterStage>(framePool, makeTensorPool(loader.backend(), 4), output.get(),
                                                input.get(), condition.get(), mix.get(), frameSize, 2, gate);
  }

  // Runs one block of samples with one conditioning frame.
  BufferList run(const std::vector<float>& samples, int conditioningWidth, bool end) {
    // The end mark goes on both the excitation and the conditioning, so the two streams finish in
    // the same call.
    BufferList excitation;
    PooledBuffer block = acquireBuffer(*framePool);
    *block = samples;
    excitation.buffers.push_back(std::move(block));
    excitation.endOfStream = end;
    TensorList conditioning =
        test::framesOf(loader.backend(), {std::vector<float>(static_cast<std::size_t>(conditioningWidth), 0.5f)}, end);
    BufferList out;
    stage->process(out, conditioning, excitation);
    return out;
  }
};

TEST(NeuralFilterStageTest, PassThroughStageReproducesItsInput) {
  const int frameSize = 240;
  StageFixture f(frameSize, 5, false);
  std::mt19937 rng(7);
  std::normal_distribution<float> normal;
  std::vector<std::vector<float>> blocks(12, std::vector<float>(frameSize));
  for (auto& block : blocks) {
    for (float& v : block) v = normal(rng);
  }
  std::vector<std::vector<float>> outputs;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    BufferList out = f.run(blocks[k], 5, k + 1 == blocks.size());
    // A call need not return exactly one block, so the output is collected across calls and the
    // total is compared afterwards.
    for (std::size_t i = 0; i < out.size(); ++i) outputs.push_back(*out[i]);
  }
  ASSERT_EQ(outputs.size(), blocks.size());
  EXPECT_EQ(f.stage->warmupSkipped(), 0);
  EXPECT_EQ(f.stage->defects(), 0);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    // Only samples 238 and 239 of the twelfth block are expected to be zero; the input layer packs
    // two samples into a frame, so one lost frame costs two samples.
    for (int j = 0; j < frameSize; ++j) {
      // The end of the stream drops the last input-layer frame (two samples).
      const bool dropped = k + 1 == blocks.size() && j >= frameSize - 2;
      ASSERT_NEAR(outputs[k][static_cast<std::size_t>(j)], dropped ? 0.0f : blocks[k][static_cast<std::size_t>(j)],
                  1e-6)
          << "block " << k << " sample " << j;
    }
  }
  EXPECT_EQ(f.stage->queuedNoiseFrames(), 0u);
}

TEST(NeuralFilterStageTest, NoiseFramesWaitForTheirConditioning) {
  // Factor 8: the first call upsamples to 4 conditioning frames, so 4 of the
  // 8 noise frames wait; the gate reads the mixed frames in the same call.
  for (bool gate : {false, true}) {
    SCOPED_TRACE(gate);
    StageFixture f(16, 1, gate);
    // Sixteen samples make eight frames at two samples each. Four of those find conditioning,
    // which is not yet enough for a block of output.
    BufferList first = f.run(std::vector<float>(16, 1.0f), 1, false);
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(f.stage->queuedNoiseFrames(), 4u);
    BufferList second = f.run(std::vector<float>(16, 1.0f), 1, false);
    ASSERT_EQ(second.size(), 1u);
    // Four frames were waiting and eight more arrive; four left over means that this call used
    // eight, so the queue stays level instead of growing.
    EXPECT_EQ(f.stage->queuedNoiseFrames(), 4u);
    for (float v : *second[0]) {
      ASSERT_TRUE(std::isfinite(v));
      // Without the gate the samples pass; with it they become noise x
      // logistic(1), which no sample of 1.0 survives.
      if (gate) {
        EXPECT_NE(v, 1.0f);
      } else {
        EXPECT_EQ(v, 1.0f);
      }
    }
  }
}

// The stage's generator by hand: Schrage steps of 48271 and the polar form.
std::vector<float> referenceNormals(int count) {
  // The state starts at 1 and stays between 1 and 2147483646: the modulus is prime, so no product
  // reaches 0. The 64-bit type matters, since a state below 2^31 times 48271 does not fit in 32
  // bits.
  std::uint64_t state = 1;
  const auto next = [&state] { return static_cast<std::uint32_t>(state = state * 48271u % 2147483647u); };
  std::vector<float> values;
  while (static_cast<int>(values.size()) < count) {
    float x1 = 0.0f, x2 = 0.0f, s = 0.0f;
    do {
      // Maps the integer to a float from -1 up to about 1. The first draw is 48271, which gives
      // 48270 / 2^30 - 1, about -0.999955. Draw order matters, as x1 takes the earlier number.
      x1 = static_cast<float>(next() - 1u) / 1073741824.0f - 1.0f;
      x2 = static_cast<float>(next() - 1u) / 1073741824.0f - 1.0f;
      // Pairs outside the unit circle are drawn again, because log(s) would be positive and the
      // square root below would be of a negative number. Zero is refused because the formula
      // divides by s.
      s = x1 * x1 + x2 * x2;
    } while (!(s > 0.0f && s <= 1.0f));
    const float f = std::sqrt(-2.0f * std::log(s) / s);
    // An accepted pair yields two values, x1's first, so an odd count returns one value more than
    // asked for.
    values.push_back(x1 * f);
    values.push_back(x2 * f);
  }
  return values;
}

TEST(NeuralFilterStageTest, NoiseRestartsAtReset) {
  StageFixture f(16, 1, false);
  const std::vector<float> expected = referenceNormals(4);
  for (float value : expected) EXPECT_FLOAT_EQ(f.stage->nextNormal(), value);
  // The stage is run to the end of a stream between the two readings, so reset has to undo that as
  // well as the four values drawn by hand.
  f.run(std::vector<float>(16, 0.0f), 1, true);
  f.stage->reset();
  for (float value : expected) EXPECT_EQ(f.stage->nextNormal(), value);
}

}  // namespace
}  // namespace morvanta
