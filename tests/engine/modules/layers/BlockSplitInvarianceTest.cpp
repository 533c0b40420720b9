// The key property of every streaming layer: however the stream is cut into
// blocks (including empty blocks, and an end of stream that arrives on a
// last empty block), the layer emits the same frames. The real-time worker
// passes 0 or 1 frame per call and relies on it.

#include <gtest/gtest.h>

#include "LayerCases.h"

namespace morvanta {
namespace {

using namespace test;

class BlockSplitInvariance : public ::testing::TestWithParam<std::tuple<StreamCase, BackendKind>> {};

std::string caseName(const ::testing::TestParamInfo<std::tuple<StreamCase, BackendKind>>& param) {
  return std::get<0>(param.param).name + "_" + backendLabel(std::get<1>(param.param));
}

TEST_P(BlockSplitInvariance, EveryBlockSplitGivesTheSameFrames) {
  const auto& [streamCase, kind] = GetParam();
  const std::unique_ptr<ComputeBackend> owned = makeBackend(kind);
  ComputeBackend& backend = *owned;
  Weights weights(&backend, 11);
  std::unique_ptr<LayerNode> layer = streamCase.build(weights);
  ASSERT_NE(layer, nullptr) << "bind failed";
  std::mt19937 random(2024);
  const Frames stream = randomFrames(random, streamCase.frames, streamCase.width);

  int endFlags = 0;
  const Frames reference = runStream(*layer, stream, oneBlock(streamCase.frames), &backend, &endFlags);
  ASSERT_FALSE(reference.empty());
  EXPECT_GE(endFlags, 1);

  for (int s = 0; s < 20; ++s) {
    const Split split = randomSplit(random, streamCase.frames, streamCase.maxBlock, s % 2 == 1);
    const Frames frames = runStream(*layer, stream, split, &backend);
    ASSERT_EQ(frames.size(), reference.size()) << "split " << s;
    if (kind == BackendKind::kScalar)
      EXPECT_EQ(frames, reference) << "split " << s;
    else
      EXPECT_LE(maxRelativeDifference(frames, reference), 1e-6) << "split " << s;
  }

  // One frame per call, as the real-time worker delivers them.
  const Frames single = runStream(*layer, stream, Split{std::vector<int>(streamCase.frames, 1), true}, &backend);
  EXPECT_LE(maxRelativeDifference(single, reference), kind == BackendKind::kScalar ? 0.0 : 1e-6);

  if (streamCase.checkHeldBack) {
    layer->reset();
    TensorList input, output;
    resizeTensorList(input, &backend, streamCase.frames, streamCase.width);
    for (int i = 0; i < streamCase.frames; ++i)
      for (int j = 0; j < streamCase.width; ++j) input[static_cast<std::size_t>(i)].set(j, stream[i][j]);
    layer->process(output, input);
    EXPECT_EQ(streamCase.frames - static_cast<int>(output.size()), layer->latency());
  }
}

// Fed 0 or 1 frame per call, as the real-time worker does, a layer that has seen the
// stream settle creates no tensors. (A bidirectional GRU keeps the whole stream until its
// end, so it grows by design.)
// The portable back end counts the tensors it creates.
class SettledStream : public BlockSplitInvariance {};

TEST_P(SettledStream, CreatesNoTensors) {
  const auto& [streamCase, kind] = GetParam();
  PortableBackend backend(PortableBackend::Options{kind == BackendKind::kPacked});
  PortableBackend caller;  // the input frames are the caller's, not the layer's
  Weights weights(&backend, 11);
  std::unique_ptr<LayerNode> layer = streamCase.build(weights);
  ASSERT_NE(layer, nullptr);
  std::mt19937 random(9);
  const Frames stream = randomFrames(random, 4 * streamCase.frames, streamCase.width);
  TensorList one = listOf(&caller, {stream[0]}), none, output;
  std::int64_t settled = 0;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (i == stream.size() / 2) settled = backend.createdTensorCount();
    for (int j = 0; j < streamCase.width; ++j) one[0].set(j, stream[i][static_cast<std::size_t>(j)]);
    layer->process(output, i % 3 == 1 ? none : one);
  }
  EXPECT_EQ(backend.createdTensorCount(), settled);
}

INSTANTIATE_TEST_SUITE_P(Layers, BlockSplitInvariance,
                         ::testing::Combine(::testing::ValuesIn(streamingCases()),
                                            ::testing::Values(BackendKind::kScalar, BackendKind::kPacked,
                                                              BackendKind::kJit)),
                         caseName);

std::vector<StreamCase> casesThatSettle() {
  std::vector<StreamCase> list;
  for (StreamCase& c : streamingCases())
    if (c.name != "BidirectionalGru") list.push_back(std::move(c));
  return list;
}

INSTANTIATE_TEST_SUITE_P(Layers, SettledStream,
                         ::testing::Combine(::testing::ValuesIn(casesThatSettle()),
                                            ::testing::Values(BackendKind::kScalar, BackendKind::kPacked)),
                         caseName);

}  // namespace
}  // namespace morvanta
