#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "OperatorTestKit.h"
#include "engine/ops/NodeKeys.h"
#include "support/ModelFixtures.h"

namespace morvanta {
namespace {

using test::Block;

struct FactoryCase {
  std::string name;
  std::string_view key;
  std::vector<std::uint8_t> bytes;
  bool makesNode;
};

Block decoderBlock(std::uint32_t variant, std::uint32_t e) { return Block().u32(variant).u32(e); }

// Word 0 the log offset, then A, C, B, N, D, P and N band entries.
Block trackerBlock(float offset, std::uint32_t bands, std::uint32_t b = 1, std::uint32_t d = 1) {
  Block block;
  block.f32(offset).u32(4).u32(4).u32(b).u32(bands).u32(d).u32(0);
  for (std::uint32_t i = 0; i < bands; ++i) block.u32(0).u32(0).u32(8);
  return block;
}

Block encodingBlock(int b, int n, int e, std::vector<int> variants) {
  Block block;
  block.u16(b).u16(n).u16(static_cast<int>(variants.size())).u16(e);
  for (int v : variants) block.u16(v);
  return block;
}

Block gridBlock(float lower, float upper, double scale = 10.0) {
  return Block().i32(600).i32(1).f32(lower).f32(upper).f64(scale);
}

Block encoderBlock(std::vector<std::pair<int, int>> bands, std::vector<int> variants) {
  Block block;
  block.u16(static_cast<int>(bands.size())).u16(8).u16(static_cast<int>(variants.size())).u16(1);
  for (auto [start, width] : bands) block.u16(start).u16(width);
  for (int v : variants) block.u16(v);
  return block;
}

std::vector<FactoryCase> cases() {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<FactoryCase> c = {
      {"DecoderFourBytes", keys::kTrackingDecoderNode, Block().u32(1).bytes, false},
      {"DecoderTwelveBytes", keys::kTrackingDecoderNode, decoderBlock(1, 2).u32(0).bytes, false},
      {"DecoderVariant65536", keys::kTrackingDecoderNode, decoderBlock(65536, 2).bytes, false},
      {"DecoderEncoding0", keys::kTrackingDecoderNode, decoderBlock(1, 0).bytes, false},
      {"DecoderEncoding3", keys::kTrackingDecoderNode, decoderBlock(1, 3).bytes, false},
      {"DecoderEncoding65536", keys::kTrackingDecoderNode, decoderBlock(1, 65536).bytes, false},
      {"DecoderLargestValues", keys::kTrackingDecoderNode, decoderBlock(65535, 2).bytes, true},
      {"PairEmpty", keys::kTensorPairNode, {}, true},
      {"PairFourBytes", keys::kTensorPairNode, Block().u32(0).bytes, false},
      {"Tracker28Bytes", keys::kSpectralPitchTrackerNode, trackerBlock(0.001f, 0).bytes, false},
      {"Tracker40Bytes", keys::kSpectralPitchTrackerNode, trackerBlock(0.001f, 1).bytes, true},
      {"Tracker41Bytes", keys::kSpectralPitchTrackerNode, trackerBlock(0.001f, 1).zeros(1).bytes, false},
      {"TrackerOffsetMinusZero", keys::kSpectralPitchTrackerNode, trackerBlock(-0.0f, 1).bytes, true},
      {"TrackerOffsetZero", keys::kSpectralPitchTrackerNode, trackerBlock(0.0f, 1).bytes, true},
      {"TrackerOffsetTen", keys::kSpectralPitchTrackerNode, trackerBlock(10.0f, 1).bytes, true},
      {"TrackerOffsetMinusHalf", keys::kSpectralPitchTrackerNode, trackerBlock(-0.5f, 1).bytes, false},
      {"TrackerOffsetTenAndHalf", keys::kSpectralPitchTrackerNode, trackerBlock(10.5f, 1).bytes, false},
      {"TrackerOffsetInfinite", keys::kSpectralPitchTrackerNode, trackerBlock(inf, 1).bytes, false},
      {"TrackerOffsetNaN", keys::kSpectralPitchTrackerNode, trackerBlock(nan, 1).bytes, false},
      {"TrackerBranches65536", keys::kSpectralPitchTrackerNode, trackerBlock(0.001f, 1, 65536).bytes, false},
      {"TrackerDecoders64", keys::kSpectralPitchTrackerNode, trackerBlock(0.001f, 1, 1, 64).bytes, false},
      {"Tracker64Bands", keys::kSpectralPitchTrackerNode, trackerBlock(0.001f, 64).bytes, false},
      {"EncodingSevenBytes", keys::kPositionalEncodingNode, Block().u16(1).u16(4).u16(1).zeros(1).bytes, false},
      {"EncodingValid", keys::kPositionalEncodingNode, encodingBlock(1, 4, 2, {1, 2}).bytes, true},
      {"EncodingZeroBranches", keys::kPositionalEncodingNode, encodingBlock(0, 4, 2, {1}).bytes, false},
      {"EncodingZeroBins", keys::kPositionalEncodingNode, encodingBlock(1, 0, 2, {1}).bytes, false},
      {"EncodingZeroVariants", keys::kPositionalEncodingNode, encodingBlock(1, 4, 2, {}).bytes, false},
      {"EncodingZeroSize", keys::kPositionalEncodingNode, encodingBlock(1, 4, 0, {1}).bytes, false},
      {"EncodingOddSize", keys::kPositionalEncodingNode, encodingBlock(1, 4, 3, {1}).bytes, false},
      {"EncodingLengthNot2VPlus8", keys::kPositionalEncodingNode, encodingBlock(1, 4, 2, {1}).u16(2).bytes, false},
      {"EncodingEqualVariantValues", keys::kPositionalEncodingNode, encodingBlock(1, 4, 2, {3, 3}).bytes, false},
      {"GridValid", keys::kBinGridNode, gridBlock(50.0f, 1600.0f).bytes, true},
      {"GridEqualBounds", keys::kBinGridNode, gridBlock(50.0f, 50.0f).bytes, false},
      {"GridNaNBound", keys::kBinGridNode, gridBlock(nan, 1600.0f).bytes, false},
      {"GridInfiniteScale", keys::kBinGridNode, gridBlock(50.0f, 1600.0f, inf).bytes, false},
      {"Grid20Bytes", keys::kBinGridNode, Block().i32(600).i32(1).f32(50).f32(1600).f32(10).bytes, false},
      {"SoftmaxValid", keys::kSoftmaxNode, Block().u16(1).u16(8).u16(1).u16(2).u16(4).bytes, true},
      {"SoftmaxMNotDivisible", keys::kSoftmaxNode, Block().u16(1).u16(9).u16(1).u16(2).u16(4).bytes, false},
      {"SoftmaxOddE", keys::kSoftmaxNode, Block().u16(1).u16(8).u16(1).u16(2).u16(5).bytes, false},
      {"SoftmaxETwo", keys::kSoftmaxNode, Block().u16(1).u16(8).u16(1).u16(2).u16(2).bytes, false},
      {"SoftmaxZeroGroups", keys::kSoftmaxNode, Block().u16(1).u16(8).u16(1).u16(0).u16(4).bytes, false},
      {"PeakValid", keys::kPeakReferenceNode, Block().u16(2).u16(1).bytes, true},
      {"PeakKOne", keys::kPeakReferenceNode, Block().u16(1).u16(1).bytes, false},
      {"PeakLZero", keys::kPeakReferenceNode, Block().u16(4).u16(0).bytes, false},
      {"EncoderValid", keys::kSpectralEncoderNode, encoderBlock({{0, 4}, {4, 4}}, {1, 2}).bytes, true},
      {"EncoderTwoWidths", keys::kSpectralEncoderNode, encoderBlock({{0, 4}, {4, 5}}, {1}).bytes, false},
      {"EncoderZeroWidth", keys::kSpectralEncoderNode, encoderBlock({{0, 0}}, {1}).bytes, false},
      {"EncoderFallingVariants", keys::kSpectralEncoderNode, encoderBlock({{0, 4}}, {2, 1}).bytes, false},
      {"BranchSumValid", keys::kBranchSumNode, Block().i32(1).i32(1).bytes, true},
      {"BranchSumZeros", keys::kBranchSumNode, Block().i32(0).i32(0).bytes, false},
      {"BranchSumSecondZero", keys::kBranchSumNode, Block().i32(1).i32(0).bytes, false},
      {"WrapperFourBytes", keys::kLayerWrapperNode, Block().u16(0).u16(0).bytes, true},
      {"WrapperTwoBytes", keys::kLayerWrapperNode, Block().u16(0).bytes, false},
      {"NoiseTwoBytes", keys::kGaussianNoiseNode, Block().u16(0).bytes, true},
      {"NoiseFourBytes", keys::kGaussianNoiseNode, Block().u16(1).u16(1).bytes, false},
      {"PhaseTwoBytes", keys::kPhaseFeatureNode, Block().u16(7).bytes, true},
      {"PhaseThreeBytes", keys::kPhaseFeatureNode, Block().u16(7).zeros(1).bytes, false},
      {"HeadsFourBytes", keys::kResidualHeadsNode, Block().u16(1).u16(2).bytes, true},
      {"HeadsSixBytes", keys::kResidualHeadsNode, Block().u16(1).u16(2).u16(0).bytes, false},
      {"SpecFourBytes", keys::kOutputSpecNode, Block().u16(3).u16(0).bytes, true},
      {"SpecTwoBytes", keys::kOutputSpecNode, Block().u16(3).bytes, false},
      {"HeadPairEmpty", keys::kHeadPairNode, {}, true},
      {"HeadPairFourBytes", keys::kHeadPairNode, Block().u32(0).bytes, false},
  };
  return c;
}

class OperatorFactories : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(OperatorFactories, AcceptOrRefuseTheBlockAndAlwaysTakeTheBlob) {
  test::OperatorLoader loader;
  std::size_t blobLeft = 99;
  const auto node = test::invoke(loader, GetParam().key, GetParam().bytes, &blobLeft);
  EXPECT_EQ(node != nullptr, GetParam().makesNode);
  EXPECT_EQ(blobLeft, 0u);
  if (node) {
    EXPECT_EQ(node->context(), loader.backend());
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, OperatorFactories, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<FactoryCase>& row) { return row.param.name; });

}  // namespace
}  // namespace morvanta

namespace morvanta {
namespace {

// Dense layers end the process on a frame of another width, so a model whose
// widths do not meet is refused when it is bound.
TEST(OperatorBinds, ModelsWhoseDenseWidthsDoNotMeetAreRefusedAtLoad) {
  test::ModelFixtures f;
  build::Stft stft;
  stft.fftLength = 8;
  stft.hop = 4;
  stft.frameLength = 8;
  const auto decoder = [&f](int valueInputs) {
    return build::trackingDecoder(0, 2, f.linear(5, 4), f.linear(4, 3), f.linear(4, 1), f.linear(4, 1),
                                  f.linear(valueInputs, 1));
  };
  const auto tracker = [&](int bandInputs, int valueInputs) {
    return build::spectralPitchTracker({0.001f, 0, 0, {{0, 0, 5}}}, {build::stft(stft)}, {f.linear(bandInputs, 5)},
                                       build::sequential({}), {decoder(valueInputs)});
  };
  const auto noise = [&f](int inputs) { return build::gaussianNoise(3, f.standard(1), f.linear(inputs, 2)); };
  const auto softmax = [&f](int inputs) {
    return build::softmax({1, 4, 1, 2, 4}, f.linear(2, 2), f.linear(2, 2), f.linear(2, 2), f.linear(inputs, 3));
  };
  const std::vector<std::tuple<const char*, NodeSpec, bool>> cases = {
      {"tracker as built", tracker(5, 6), true},
      {"band layer of another width", tracker(4, 6), false},
      {"value layer without room for the encoding", tracker(5, 4), false},
      {"noise layer as built", noise(5), true},
      {"noise layer of another width", noise(4), false},
      {"mixture output as built", softmax(4), true},
      {"mixture output of another width", softmax(5), false},
  };
  for (const auto& [name, spec, loads] : cases) {
    test::OperatorLoader loader;
    DeserializeError error;
    EXPECT_EQ(loader.load(spec, &error) != nullptr, loads) << name << ": " << error.message();
  }
}

}  // namespace
}  // namespace morvanta
