#include <gtest/gtest.h>

#include <cmath>

#include "VoiceModelTestKit.h"
#include "engine/modules/RecurrentLayer.h"
#include "engine/ops/FrameSynthesizerNode.h"

namespace morvanta {
namespace {

using test::fillList;
using test::VoiceModelLoader;

std::vector<std::uint8_t> synthWords(int a, int b, int mode, std::optional<std::pair<int, int>> tail) {
  std::vector<std::uint8_t> bytes = test::u16s({a, b, mode});
  if (tail) {
    test::appendI32(bytes, tail->first);
    test::appendI32(bytes, tail->second);
  }
  return bytes;
}

TEST(FrameSynthesizerFactory, TakesSixOrFourteenBytesWithTheirRanges) {
  VoiceModelLoader loader;
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool makesNode;
  };
  const std::vector<Case> cases = {
      {synthWords(0, 0, 0, std::nullopt), true},
      {synthWords(3, 1, 1, std::pair{1, 9}), true},
      {synthWords(3, 1, 2, std::nullopt), false},        // level mode 2
      {synthWords(3, 1, 0, std::pair{2, 72}), false},    // phase block 2
      {synthWords(3, 1, 0, std::pair{0, 8}), false},     // P5 = 8
      {synthWords(3, 1, 0, std::pair{0, 4097}), false},  // P5 over the cap
      {synthWords(1, 1, 1, std::nullopt), false},        // A < 2 in level mode 1
      {test::u16s({3, 1}), false},
      {test::u16s({3, 1, 0, 0, 0, 0}), false},  // 12 bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(loader.make(keys::kFrameSynthesizerNode, c.bytes) != nullptr, c.makesNode) << c.bytes.size();
  auto full = loader.make(keys::kFrameSynthesizerNode, synthWords(3, 1, 1, std::pair{1, 9}));
  auto* node = dynamic_cast<FrameSynthesizerNode*>(full.get());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->phaseBlock(), 1);
  EXPECT_EQ(node->frameSize(), 9);
  auto shortForm = loader.make(keys::kFrameSynthesizerNode, synthWords(3, 1, 0, std::nullopt));
  EXPECT_EQ(static_cast<FrameSynthesizerNode&>(*shortForm).frameSize(), 72);
  EXPECT_EQ(static_cast<FrameSynthesizerNode&>(*shortForm).phaseBlock(), 0);
}

// A = 2 values, B = 1, C = 2 (voiced, level), X = 1 value; R = 2; the
// sampler context holds R + B = 3 values; the stacked decoder joins S·D = 2
// embedding values with P4 = 1 value.
struct Shape {
  int phaseBlock = 1;
  int contextSize = 3;
  int decoderConditioning = 3;
};

NodeSpec synthesizer(const Shape& s) {
  using namespace build;
  std::vector<float> pick(3 * 9, 0.0f);
  for (int i = 0; i < 3; ++i) pick[static_cast<std::size_t>(i * 9 + i)] = 1.0f;
  NodeSpec phase =
      phaseFeature(0, standardNormalizer(build::vector({5.0f}), build::vector({1.0f})), test::linearOf(9, 3, pick));
  NodeSpec recurrent = test::plainRecurrent(3, 1, 2, {1, 0, 0, 0, 1, 0}, {1, 1});
  build::Specs samplerKids;
  samplerKids.push_back(test::linearOf(1, 2));
  samplerKids.push_back(test::countingEmbedding(2, 2));
  NodeSpec context = samplerContext(s.contextSize, test::linearOf(s.contextSize + 2, 1),
                                    categoricalSampler(1, 2, 2, 1, std::move(samplerKids)));
  const int w = s.decoderConditioning;
  NodeSpec decoder = stackedDecoder({1, 1, 1, 1}, test::plainRecurrent(2, w, 2), test::plainRecurrent(2, w, 2),
                                    build::linear(test::identityMatrix(2)));
  return frameSynthesizer({3, 1, 0, true, s.phaseBlock, 72}, std::move(phase), std::move(recurrent), std::move(context),
                          std::move(decoder));
}

TEST(FrameSynthesizerBind, NeedsExactTypesAndWidthsThatFitTheSamplerAndDecoder) {
  VoiceModelLoader loader;
  EXPECT_NE(loader.load(synthesizer({})), nullptr);
  EXPECT_EQ(loader.load(synthesizer({1, 2, 3})), nullptr);  // R + B = 3 > K_c = 2
  EXPECT_EQ(loader.load(synthesizer({1, 3, 4})), nullptr);  // decoder conditioning not S·D + P4
  NodeSpec wrongOrder = synthesizer({});
  std::swap(wrongOrder.children[0], wrongOrder.children[2]);
  EXPECT_EQ(loader.load(wrongOrder), nullptr);
  NodeSpec missing = synthesizer({});
  missing.children.pop_back();
  EXPECT_EQ(loader.load(missing), nullptr);
}

TEST(FrameSynthesizerLevels, MeasuresTheMeanOrTheLogMeanEnergy) {
  VoiceModelLoader loader;
  ComputeBackend* backend = loader.backend();
  FrameSynthesizerNode::Parameters mode0;
  FrameSynthesizerNode meanLevel(backend, mode0);
  TensorList out, frames;
  fillList(frames, backend, {std::vector<float>(20, 1.0f), std::vector<float>(24, 0.0f)});
  meanLevel.measureLevels(out, frames, {1, 0});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].toVector(), (std::vector<float>{1.0f, 1.0f}));
  EXPECT_EQ(out[1].toVector(), (std::vector<float>{0.0f, 0.0f}));
  FrameSynthesizerNode::Parameters mode1;
  mode1.levelMode = 1;
  mode1.levelWidth = 3;
  FrameSynthesizerNode logLevel(backend, mode1);
  fillList(frames, backend, {{0.0f, 0.0f, 7.0f}, {std::log(3.0f), std::log(3.0f), 0.0f}});
  frames.endOfStream = true;
  logLevel.measureLevels(out, frames, {1, 1});
  EXPECT_FLOAT_EQ(out[0].get(1), 0.0f);
  EXPECT_NEAR(out[1].get(1), 0.1f * std::log(3.0f), 1e-6f);
  EXPECT_TRUE(out.endOfStream);
  // A frame narrower than the measure reads what it has and is counted.
  fillList(frames, backend, {{1.0f}});
  meanLevel.measureLevels(out, frames, {1});
  EXPECT_FLOAT_EQ(out[0].get(1), 0.05f);
  EXPECT_EQ(meanLevel.shapeMismatches(), 1);
}

// Holds every frame back by one and releases the last at the end of the
// stream, like a layer with one frame of latency.
class DelayedRecurrent : public RecurrentLayer {
 public:
  DelayedRecurrent(ComputeBackend* c) : RecurrentLayer(c) {}
  void processConditioned(TensorList& output, TensorList& input, const TensorList&) override {
    ++calls;
    std::vector<std::vector<float>> frames;
    for (const auto& t : input.tensors) {
      if (held_) frames.push_back(*held_);
      std::vector<float> v = t->toVector();
      v.resize(2, 0.0f);
      held_ = v;
    }
    if (input.endOfStream && held_) {
      frames.push_back(*held_);
      held_.reset();
    }
    fillList(output, context(), frames);
    output.endOfStream = input.endOfStream;
  }
  void reset() override { held_.reset(); }
  int mainWidth() const override { return 3; }
  int conditioningWidth() const override { return 1; }
  int outputWidth() const override { return 2; }
  int calls = 0;

 private:
  std::optional<std::vector<float>> held_;
};

struct Block {
  TensorList a, b, c, x;
  std::vector<float> phases;
};

Block block(ComputeBackend* backend, int frames, bool end) {
  Block k;
  std::vector<std::vector<float>> a, b, c, x;
  for (int i = 0; i < frames; ++i) {
    a.push_back({0.1f * i, 0.2f});
    b.push_back({0.5f});
    c.push_back({1.0f, 0.3f});
    x.push_back({static_cast<float>(i)});
    k.phases.push_back(std::log(200.0f));
  }
  fillList(k.a, backend, a);
  fillList(k.b, backend, b);
  fillList(k.c, backend, c);
  fillList(k.x, backend, x);
  k.a.endOfStream = end;
  return k;
}

TEST(FrameSynthesizerQueues, FramesTheRecurrentLayerWithholdsStayQueuedUntilReleased) {
  VoiceModelLoader loader;
  auto node = loader.loadAs<FrameSynthesizerNode>(synthesizer({}));
  ASSERT_NE(node, nullptr);
  node->children[1] = std::make_unique<DelayedRecurrent>(loader.backend());
  ASSERT_TRUE(node->bindChildren());
  TensorList out;
  Block first = block(loader.backend(), 3, false);
  node->synthesize(out, first.a, first.b, first.c, first.x, first.phases);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(node->queuedExtraFrames(), 1u);
  EXPECT_EQ(node->queuedLevelFrames(), 1u);
  EXPECT_EQ(node->queuedPhases(), 1u);
  Block last = block(loader.backend(), 2, true);
  node->synthesize(out, last.a, last.b, last.c, last.x, last.phases);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_TRUE(out.endOfStream);
  EXPECT_EQ(node->queuedExtraFrames(), 0u);
  EXPECT_EQ(node->queuedLevelFrames(), 0u);
  EXPECT_EQ(node->shapeMismatches(), 0);

  // An empty block still runs the recurrent layer.
  auto* probe = static_cast<DelayedRecurrent*>(node->child(1));
  const int calls = probe->calls;
  Block none = block(loader.backend(), 0, false);
  node->synthesize(out, none.a, none.b, none.c, none.x, none.phases);
  EXPECT_EQ(probe->calls, calls + 1);
  EXPECT_TRUE(out.empty());
}

TEST(FrameSynthesizerQueues, WithThePhaseBlockOffNothingQueuesOverTenMinutes) {
  VoiceModelLoader loader;
  auto node = loader.loadAs<FrameSynthesizerNode>(synthesizer({0, 3, 3}));
  ASSERT_NE(node, nullptr);
  TensorList out;
  Block k = block(loader.backend(), 200, false);
  for (int second = 0; second < 600; ++second) {  // 200 frames of 5 ms per call
    node->synthesize(out, k.a, k.b, k.c, k.x, k.phases);
    ASSERT_EQ(out.size(), 200u);
  }
  EXPECT_EQ(node->queuedLevelFrames(), 0u);
  EXPECT_EQ(node->queuedPhases(), 0u);
  EXPECT_EQ(node->queuedExtraFrames(), 0u);
}

TEST(FrameSynthesizerClone, ClonesRepeatTheOriginalAndResetRepeatsItself) {
  VoiceModelLoader loader;
  auto node = loader.loadAs<FrameSynthesizerNode>(synthesizer({}));
  ASSERT_NE(node, nullptr);
  auto run = [&](FrameSynthesizerNode& n) {
    std::vector<std::vector<float>> frames;
    TensorList out;
    for (int i = 0; i < 5; ++i) {
      Block k = block(loader.backend(), 7, i == 4);
      n.synthesize(out, k.a, k.b, k.c, k.x, k.phases);
      for (const auto& t : out.tensors) frames.push_back(t->toVector());
    }
    return frames;
  };
  const auto first = run(*node);
  EXPECT_EQ(first.size(), 35u);
  auto copy = node->clone(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(run(static_cast<FrameSynthesizerNode&>(*copy)), first);
  node->reset();
  EXPECT_EQ(run(*node), first);
}

}  // namespace
}  // namespace morvanta
