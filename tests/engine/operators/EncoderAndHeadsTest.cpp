#include <gtest/gtest.h>

#include <cmath>

#include "OperatorTestKit.h"
#include "engine/ops/HeadNodes.h"
#include "engine/ops/PeakReferenceNode.h"
#include "engine/ops/ResidualHeadsNode.h"
#include "engine/ops/SoftmaxNode.h"
#include "engine/ops/SpectralEncoderNode.h"
#include "support/AllocationCounter.h"
#include "support/ModelFixtures.h"

namespace morvanta {
namespace {

using test::FunctionLayer;
using test::nodes;

std::vector<float> indexFrame(const std::vector<float>&, int i) { return {static_cast<float>(i)}; }

// An encoder over an 8-point analysis (4 compressed bins), one band of
// `width` bins from `start`, feature width 1 or the band width.
PortableBackend& backend() {
  static PortableBackend shared;
  return shared;
}

struct EncoderRig {
  EncoderRig(int start, int width, std::unique_ptr<GraphNode> mixer, std::unique_ptr<GraphNode> preVariant,
             std::unique_ptr<GraphNode> variant, int featureWidth)
      : portable(backend()), weights(&portable), encoder(&portable, {featureWidth, 1, {{start, width}}, {3}}) {
    auto band = std::make_unique<FunctionLayer>(&portable, [this](const std::vector<float>& in, int) {
      bandInputs.push_back(in);
      return in;
    });
    auto output = std::make_unique<FunctionLayer>(&portable, [](const std::vector<float>& in, int) { return in; });
    outputLayer = output.get();
    bound = test::attachAll(
        encoder, nodes(test::stftNode(&portable, 8, 4, 8), std::move(mixer), std::move(preVariant), std::move(output),
                       test::identityScaler(weights, featureWidth), std::move(band), std::move(variant)));
  }
  PortableBackend& portable;
  test::Weights weights;
  SpectralEncoderNode encoder;
  FunctionLayer* outputLayer = nullptr;
  bool bound = false;
  std::vector<std::vector<float>> bandInputs;
};

TEST(SpectralEncoder, OneBandOfHalfTheTransformReadsEveryCompressedBin) {
  EncoderRig rig(0, 4, test::identityLayer(&backend()), test::identityLayer(&backend()),
                 test::identityLayer(&backend()), 4);
  ASSERT_TRUE(rig.bound);
  const std::vector<float> x = test::testSignal(16);
  TensorList out;
  rig.encoder.process(out, x.data(), 16, false);
  auto reference = test::stftNode(&backend(), 8, 4, 8);
  TensorList frames;
  reference->analyze(frames, x.data(), 16, false);
  ASSERT_EQ(rig.bandInputs.size(), frames.size());
  for (std::size_t t = 0; t < frames.size(); ++t)
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(rig.bandInputs[t][static_cast<std::size_t>(k)], floorLogDouble(frames[t].get(k), 0.001));
  // Output = variant (the band sum) + residual (the mixer's copy of it).
  ASSERT_EQ(out.size(), frames.size());
  EXPECT_FLOAT_EQ(out[0].get(2), 2.0f * rig.bandInputs[0][2]);
}

TEST(SpectralEncoder, ADelayedVariantMeetsItsOwnMixerFrame) {
  EncoderRig delayed(0, 2,
                     std::make_unique<FunctionLayer>(&backend(),
                                                     [](const std::vector<float>&, int i) {
                                                       return std::vector<float>{1000.0f + static_cast<float>(i)};
                                                     }),
                     std::make_unique<FunctionLayer>(&backend(), indexFrame), test::identityLayer(&backend(), 2), 1);
  ASSERT_TRUE(delayed.bound);
  const std::vector<float> x = test::testSignal(4 * 20);
  std::vector<float> released;
  for (int block = 0; block < 20; ++block) {
    TensorList out;
    delayed.encoder.process(out, x.data() + 4 * block, 4, block == 19);
    ASSERT_EQ(out.size(), delayed.outputLayer->calls.back());
    for (const auto& frame : out.tensors) released.push_back(frame->get(0));
  }
  ASSERT_FALSE(released.empty());
  for (std::size_t k = 0; k < released.size(); ++k) EXPECT_EQ(released[k], 1000.0f + 2.0f * static_cast<float>(k));
  EXPECT_EQ(delayed.encoder.residualQueueLength(), 0u);  // the end of the stream flushed the delay
}

TEST(SpectralEncoder, BindRefusesBandsBeyondTheBinsAndAMixerThatDelays) {
  EncoderRig beyond(3, 3, test::identityLayer(&backend()), test::identityLayer(&backend()),
                    test::identityLayer(&backend()), 3);
  EXPECT_FALSE(beyond.bound);
  EncoderRig delayedMixer(0, 2, test::identityLayer(&backend(), 1), test::identityLayer(&backend()),
                          test::identityLayer(&backend()), 2);
  EXPECT_FALSE(delayedMixer.bound);
}

TEST(SpectralEncoder, RecordsDoNotDependOnTheBlockSplit) {
  test::OperatorLoader loader;
  test::ModelFixtures f;
  build::SpectralEncoderWords words{8, 1, {{0, 16}, {16, 16}, {32, 16}, {48, 16}}, {1, 2}};
  build::Stft stft;
  stft.fftLength = 256;
  stft.hop = 240;
  stft.frameLength = 256;
  stft.framingOption = 128;
  NodeSpec spec = build::spectralEncoder(
      words, build::stft(stft), f.linear(8, 8), f.linear(8, 8), f.linear(8, 6), f.standard(6),
      {f.linear(16, 8), f.linear(16, 8), f.linear(16, 8), f.linear(16, 8)}, {f.linear(8, 8), f.linear(8, 8)});
  auto encoder = loader.loadAs<SpectralEncoderNode>(spec);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder->selectedVariant(), 1);
  auto twin = test::as<SpectralEncoderNode>(encoder->clone(nullptr));
  ASSERT_NE(twin, nullptr);
  const std::vector<float> x = test::testSignal(48000 / 4);
  TensorList whole, piece;
  encoder->process(whole, x.data(), static_cast<int>(x.size()), false);
  std::vector<std::vector<float>> small;
  for (std::size_t at = 0; at < x.size(); at += 16) {
    twin->process(piece, x.data() + at, 16, false);
    for (const auto& t : piece.tensors) small.push_back(t->toVector());
  }
  ASSERT_EQ(small.size(), whole.size());
  for (std::size_t i = 0; i < small.size(); ++i)
    for (std::size_t j = 0; j < 6; ++j) EXPECT_NEAR(small[i][j], whole[i].get(static_cast<int>(j)), 1e-6);
  // Once settled, the worker's rhythm allocates nothing.
  const long before = test::allocationCount();
  for (std::size_t at = 0; at < x.size(); at += 16) twin->process(piece, x.data() + at, 16, false);
  EXPECT_EQ(test::allocationCount() - before, 0);
}

// Trunk L1 = x + 1, L2 = 2x, L3 = 3x (so h3 = 12 (x + 1)); head j's a-layer
// gives (j + 1) h3, its b-layer the constant (j, -j).
struct HeadsRig {
  HeadsRig(int heads, int wa, int wb, int extraChildren = 0, int l2Latency = 0)
      : weights(&portable), node(&portable, 9, heads) {
    auto scale = [](float k, float add) {
      return [k, add](const std::vector<float>& in, int) {
        std::vector<float> out = in;
        for (float& v : out) v = (v + add) * k;
        return out;
      };
    };
    auto spec = std::make_unique<OutputSpecNode>(&portable, wa, wb);
    test::attachAll(*spec, nodes(test::identityScaler(weights)));
    std::vector<std::unique_ptr<GraphNode>> kids =
        nodes(std::move(spec), std::make_unique<FunctionLayer>(&portable, scale(1.0f, 1.0f)),
              std::make_unique<FunctionLayer>(&portable, scale(2.0f, 0.0f), l2Latency),
              std::make_unique<FunctionLayer>(&portable, scale(3.0f, 0.0f)));
    for (int j = 0; j < heads + extraChildren; ++j) {
      auto pair = std::make_unique<HeadPairNode>(&portable);
      auto b = std::make_unique<FunctionLayer>(&portable, [j](const std::vector<float>&, int) {
        return std::vector<float>{static_cast<float>(j), static_cast<float>(-j)};
      });
      bLayers.push_back(b.get());
      test::attachAll(*pair, nodes(std::make_unique<FunctionLayer>(&portable, scale(static_cast<float>(j + 1), 0.0f)),
                                   std::move(b)));
      kids.push_back(std::move(pair));
    }
    bound = test::attachAll(node, std::move(kids));
  }
  PortableBackend portable;
  test::Weights weights;
  ResidualHeadsNode node;
  std::vector<FunctionLayer*> bLayers;
  bool bound = false;
};

TEST(ResidualHeads, TrunkAdditionsAndHeadsSideBySide) {
  HeadsRig rig(2, 3, 2);
  ASSERT_TRUE(rig.bound);
  TensorList input = test::framesList(&backend(), {{0.0f, 1.0f, 2.0f}, {1.0f, 1.0f, 1.0f}}, true), a, b;
  rig.node.process(a, b, input);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(a.endOfStream && b.endOfStream);
  EXPECT_EQ(a[0].toVector(), (std::vector<float>{12, 24, 36, 24, 48, 72}));
  EXPECT_EQ(b[1].toVector(), (std::vector<float>{0, 0, 1, -1}));
}

TEST(ResidualHeads, NoHeadsZeroWidthsAndSurplusChildren) {
  HeadsRig none(0, 3, 2);
  ASSERT_TRUE(none.bound);
  TensorList input = test::framesList(&none.portable, {{1.0f}}), a, b;
  none.node.process(a, b, input);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].size(), 0);
  EXPECT_EQ(b[0].size(), 0);

  HeadsRig narrow(2, 1, 0, 1);  // wb = 0, one surplus head pair
  ASSERT_TRUE(narrow.bound);
  TensorList in2 = test::framesList(&narrow.portable, {{1.0f}}), a2, b2;
  narrow.node.process(a2, b2, in2);
  EXPECT_EQ(b2[0].size(), 0);
  EXPECT_EQ(narrow.bLayers[0]->calls.size(), 1u);
  EXPECT_EQ(narrow.bLayers[1]->calls.size(), 1u);
  EXPECT_TRUE(narrow.bLayers[2]->calls.empty());  // the surplus child never runs
}

TEST(ResidualHeads, ATrunkLayerThatDelaysAfterTheFirstFailsTheBind) {
  HeadsRig rig(1, 1, 1, 0, 1);
  EXPECT_FALSE(rig.bound);
}

struct MixtureRig {
  explicit MixtureRig(SoftmaxNode::Shape shape) : softmax(&portable, shape) {
    bound = test::attachAll(softmax, nodes(test::identityLayer(&portable), test::identityLayer(&portable),
                                           test::identityLayer(&portable), test::identityLayer(&portable)));
  }
  PortableBackend portable;
  SoftmaxNode softmax;
  bool bound = false;
};

TEST(SoftmaxMixture, EqualScoresAverageTheCandidates) {
  MixtureRig rig({1, 4, 1, 1, 4});
  ASSERT_TRUE(rig.bound);
  TensorList scores = test::framesList(&backend(), {{2.0f}, {2.0f}, {2.0f}});
  TensorList values = test::framesList(&backend(), {{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 6}});
  auto out = rig.portable.createVector(1, true);
  rig.softmax.mix(*out, scores, values);
  ASSERT_EQ(out->size(), 4);
  for (int e = 0; e < 3; ++e) EXPECT_NEAR(out->get(e), 1.0f, 1e-6);
  EXPECT_NEAR(out->get(3), 2.0f, 1e-6);
}

TEST(SoftmaxMixture, EachGroupOfElementsHasItsOwnWeights) {
  MixtureRig rig({1, 4, 1, 2, 4});
  // Candidate 0 wins group 0, candidate 1 wins group 1.
  TensorList scores = test::framesList(&backend(), {{0.0f, -100.0f}, {-100.0f, 0.0f}});
  TensorList values = test::framesList(&backend(), {{1, 2, 3, 4}, {10, 20, 30, 40}});
  auto out = rig.portable.createVector(4, true);
  rig.softmax.mix(*out, scores, values);
  EXPECT_EQ(out->toVector(), (std::vector<float>{1, 2, 30, 40}));
}

TEST(PeakReference, EveryElementTheFirstIncludedKeepsTheMaximum) {
  PortableBackend portable;
  PeakReferenceNode peak(&portable, 4, 2);
  auto softmax = std::make_unique<SoftmaxNode>(&portable, SoftmaxNode::Shape{1, 2, 1, 1, 4});
  test::attachAll(*softmax, nodes(test::identityLayer(&portable), test::identityLayer(&portable),
                                  test::identityLayer(&portable), test::identityLayer(&portable)));
  ASSERT_TRUE(test::attachAll(peak, nodes(test::identityLayer(&portable), std::move(softmax))));
  EXPECT_EQ(peak.e(), 4);
  TensorList inputs = test::framesList(&portable, {{1, 5, 5}, {3, 0, 0}});
  auto out = portable.createVector(1, true);
  peak.process(*out, inputs);
  // B = (3, 5, 5): the tail relative to B[0] = 3.
  EXPECT_EQ(out->toVector(), (std::vector<float>{2, 2}));
}

TEST(PeakReference, ASoftmaxHeadAsLongAsTheVectorFailsTheBind) {
  PortableBackend portable;
  for (auto [q1, q2, binds] : {std::tuple{3, 1, false}, std::tuple{2, 1, true}, std::tuple{1, 2, false}}) {
    PeakReferenceNode peak(&portable, 4, 2);
    auto softmax = std::make_unique<SoftmaxNode>(&portable, SoftmaxNode::Shape{q1, 2, q2, 1, 4});
    test::attachAll(*softmax, nodes(test::identityLayer(&portable), test::identityLayer(&portable),
                                    test::identityLayer(&portable), test::identityLayer(&portable)));
    EXPECT_EQ(test::attachAll(peak, nodes(test::identityLayer(&portable), std::move(softmax))), binds) << q1 << q2;
  }
}

}  // namespace
}  // namespace morvanta
