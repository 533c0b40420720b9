/*
 * Drives the streaming nodes that turn one feature frame and one excitation frame per hop into
 * filtered samples by way of a spectrum. The signal tests send a whole stream through runStream
 * and compare the collected samples with a time-domain filter, with another node or with silence.
 * Others push lists by hand to look at held frames, counters and the filter between calls. The
 * remaining tests cover parameter bytes, binding of children and the push contract: equal counts,
 * one hop per stream, and nothing after the end mark. A node that has run can start a new stream
 * after reset().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "FactoryKit.h"
#include "StreamTestKit.h"
#include "VoiceTestLayers.h"
#include "engine/modelwriter/NodeBuilders.h"
#include "engine/modules/Limits.h"
#include "engine/ops/NodeKeys.h"
#include "engine/voice/CepstralStreamNode.h"
#include "engine/voice/DirectCepstralStreamNode.h"
#include "engine/voice/LogPolarStreamNode.h"
#include "engine/voice/Registration.h"
#include "support/ModelLoading.h"
#include "support/ProbeLayer.h"

namespace morvanta {
namespace {

using test::callFactory;
using test::cat;
using test::le32;

// Pushes a stream of `frames` frames through `node`, `perPush` frames per
// call (features from `feature(i)`), the last call with the end mark, and
// returns every emitted sample.
template <typename FeatureFn>
std::vector<float> runStream(StreamNode& node, ComputeBackend& backend, const std::vector<float>& signal, int frames,
                             int hop, FeatureFn feature, int perPush = 1, const SpectrumHook& hook = {}) {
  // Excitation frames come from the node's own hop pool, which it keeps
  // alive as long as it holds frames.
  if (!node.hopPool()) node.presetPools(makeBufferPool(hop), nullptr);
  // Read back from the node, since a node that already has a hop pool keeps it and gets no new
  // one.
  BufferPool* pool = node.hopPool().get();
  std::vector<float> samples;
  BufferList out, excitation;
  TensorList features;
  for (int i = 0; i < frames; i += perPush) {
    // Only the features are cleared by hand; the push itself empties the excitation list, as
    // checked below.
    features.tensors.clear();
    for (int j = i; j < std::min(frames, i + perPush); ++j) {
      features.tensors.push_back(test::tensorOf(backend, feature(j)));
      excitation.buffers.push_back(test::frameOf(*pool, signal, static_cast<std::size_t>(j), hop));
    }
    // Both lists carry the same end mark. The last push may be short: 10 frames at 3 per push go
    // out as 3, 3, 3 and 1, and i = 9 gives 12 >= 10.
    features.endOfStream = excitation.endOfStream = i + perPush >= frames;
    node.pushFrames(out, features, excitation, hook, hop);
    EXPECT_TRUE(excitation.empty());
    // The list is appended whole and not cleared in this loop, so pushFrames has to replace the
    // contents of `out`; otherwise earlier frames would be collected twice.
    test::appendSamples(samples, out);
  }
  return samples;
}

// The cepstrum of 1 - 0.5 z^-1 (c0 = 0, cn = -0.5^n / n) as kernel inputs
// x_i = c_i (i + 1) / 10, 64 values.
std::vector<float> oneZeroCepstrum() {
  std::vector<float> x(64, 0.0f);
  // For n = 1 the coefficient is -0.5 and the input -0.5 x 2 / 10 = -0.1. The series can stop at
  // 32, where the coefficient is only about -7e-12.
  for (int n = 1; n <= 32; ++n)
    x[static_cast<std::size_t>(n)] = static_cast<float>(-std::pow(0.5, n) / n * (n + 1) / 10.0);
  return x;
}

// ln|H| and arg H of 1 - 0.5 e^-iw at the F/2 + 1 bins.
std::vector<float> oneZeroLogPolar(int fftLength) {
  // The log magnitudes fill the first h + 1 places and the phases the next h + 1. For length 2048
  // that is 1025 + 1025 = 2050 values, hence fftLength + 2.
  const int h = fftLength / 2;
  std::vector<float> x(static_cast<std::size_t>(fftLength + 2));
  for (int k = 0; k <= h; ++k) {
    const double w = 2.0 * std::numbers::pi * k / fftLength;
    // At k = 0 the response is 0.5, at k = h it is 1.5; the phase is zero at both ends up to
    // rounding.
    const std::complex<double> response = 1.0 - 0.5 * std::exp(std::complex<double>(0.0, -w));
    x[static_cast<std::size_t>(k)] = static_cast<float>(std::log(std::abs(response)));
    x[static_cast<std::size_t>(h + 1 + k)] = static_cast<float>(std::arg(response));
  }
  return x;
}

// Uses y[n] = x[n] - 0.5 x[n - 1] as the reference, with no shift between the two signals, so the
// node must already have removed its delay. Half a window at each end is left out of the measure:
// with 4 frames of 240 and 14400 samples, the range is 480 to 13920.
double oneZeroError(const std::vector<float>& y, const std::vector<float>& x, int hop, int framesPerWindow) {
  std::vector<double> expected(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) expected[n] = x[n] - (n > 0 ? 0.5 * x[n - 1] : 0.0);
  const std::size_t begin = static_cast<std::size_t>((framesPerWindow / 2) * hop);
  const std::size_t end = x.size() - static_cast<std::size_t>((framesPerWindow / 2) * hop);
  EXPECT_EQ(y.size(), x.size());
  return test::relativeRmsError(y, expected, begin, end);
}

TEST(StreamNodeTest, DirectCepstrumFiltersNoiseWithTheOneZeroFilter) {
  PortableBackend backend;
  DirectCepstralStreamNode node(&backend, 4);
  const std::vector<float> x = test::whiteNoise(240 * 60, 11);
  const std::vector<float> cepstrum = oneZeroCepstrum();
  const auto y = runStream(node, backend, x, 60, 240, [&](int) { return cepstrum; });
  EXPECT_LT(oneZeroError(y, x, 240, 4), 1e-5);
  EXPECT_EQ(node.malformedFrames(), 0);
}

TEST(StreamNodeTest, LogPolarSpectrumFiltersNoiseWithTheOneZeroFilter) {
  PortableBackend backend;
  LogPolarStreamNode node(&backend, 4, 240);
  // The child supplies the whole spectrum, so its size must fit the transform: a window of 4 x 240
  // = 960 needs length 2048, and thus 2050 values.
  node.children.push_back(std::make_unique<test::ConstantLayer>(&backend, oneZeroLogPolar(2048)));
  ASSERT_TRUE(node.bindChildren());
  const std::vector<float> x = test::whiteNoise(240 * 60, 12);
  const auto y = runStream(
      node, backend, x, 60, 240, [](int) { return std::vector<float>{0.0f}; }, 3);
  EXPECT_LT(oneZeroError(y, x, 240, 4), 1e-5);
}

TEST(StreamNodeTest, FftLengthIsTwiceThePowerOfTwoCoveringTheWindow) {
  PortableBackend backend;
  // N = hop x P: 960, 1024 and 1026 (an odd N such as 1025 needs an odd P).
  struct Case {
    int hop, framesPerWindow, fft;
  };
  // The window is first rounded up to a power of two and then doubled: 960 gives 1024 and 2048,
  // 1024 is already a power and gives 2048 too, while 1026 goes to 2048 and 4096.
  for (const Case c : {Case{240, 4, 2048}, Case{480, 2, 2048}, Case{256, 4, 2048}, Case{513, 2, 4096}, Case{16, 2, 64},
                       Case{4096, 2, 16384}}) {
    DirectCepstralStreamNode node(&backend, c.framesPerWindow);
    EXPECT_EQ(node.streamFftLength(c.hop), c.fft) << c.hop << " x " << c.framesPerWindow;
  }
  DirectCepstralStreamNode node(&backend, 4);
  EXPECT_EQ(node.emissionDelaySamples(240), 1264);
  // 1264 / 240 is about 5.27, and the delay in frames is rounded up.
  EXPECT_EQ(node.emissionDelayFrames(240), 6);
}

TEST(StreamNodeTest, AcceptsOnlyHopsTheFilterCanRun) {
  PortableBackend backend;
  DirectCepstralStreamNode node(&backend, 2);
  EXPECT_FALSE(node.acceptsHop(0));
  EXPECT_FALSE(node.acceptsHop(15));  // N = 30
  EXPECT_TRUE(node.acceptsHop(16));
  EXPECT_TRUE(node.acceptsHop(4096));  // N = 8192, F = 16384
  // One more sample per hop makes the window 8194, which would need a transform of 32768.
  EXPECT_FALSE(node.acceptsHop(4097));
  LogPolarStreamNode logPolar(&backend, 4, 240);
  EXPECT_TRUE(logPolar.acceptsHop(240));
  // Hop 256 is refused because the node was built for 240; its window of 1024 lies well inside the
  // range accepted above.
  EXPECT_FALSE(logPolar.acceptsHop(256));
}

TEST(StreamNodeTest, ChildLatencyKeepsSpectraPairedWithTheirFrames) {
  PortableBackend backend;
  const std::vector<float> x = test::whiteNoise(16 * 40, 4);
  // A different flat gain per frame, so that a pairing off by one shows.
  const auto feature = [](int i) {
    std::vector<float> c(4, 0.0f);
    // The value repeats only after seven frames, so a pairing shifted by one to six frames changes
    // the gains.
    c[0] = 0.01f * static_cast<float>(i % 7);
    return c;
  };
  DirectCepstralStreamNode direct(&backend, 2);
  const auto reference = runStream(direct, backend, x, 40, 16, feature);
  CepstralStreamNode delayed(&backend, 2);
  // The child holds its output back by two frames, and the node has to keep the excitation waiting
  // for as long. The reference node has no child and no such wait.
  delayed.children.push_back(std::make_unique<test::DelayLayer>(&backend, 2));
  ASSERT_TRUE(delayed.bindChildren());
  const auto y = runStream(delayed, backend, x, 40, 16, feature);
  // Equal sizes also require the frames still waiting at the end mark to be flushed.
  ASSERT_EQ(y.size(), reference.size());
  for (std::size_t n = 0; n < y.size(); ++n) ASSERT_NEAR(y[n], reference[n], 1e-6f) << n;
}

TEST(StreamNodeTest, ChildThatEmitsNothingForTwoPushesHoldsFramesBack) {
  PortableBackend backend;
  // The pool outlives the node that holds its frames.
  auto pool = makeBufferPool(16);
  CepstralStreamNode node(&backend, 2);
  node.children.push_back(std::make_unique<test::DelayLayer>(&backend, 2));
  ASSERT_TRUE(node.bindChildren());
  BufferList out, excitation;
  TensorList features;
  // Neither push carries the end mark, so nothing forces the waiting frames out.
  for (int i = 0; i < 2; ++i) {
    features.tensors.clear();
    features.tensors.push_back(test::tensorOf(backend, {0.0f, 0.0f}));
    excitation.buffers.push_back(pool->acquire());
    node.pushFrames(out, features, excitation, {}, 16);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(node.pendingFrames(), static_cast<std::size_t>(i + 1));
  }
  // An excitation frame reaches the filter only together with its spectrum, and none has come yet.
  EXPECT_EQ(node.filter()->received(), 0u);
}

TEST(StreamNodeTest, HookSeesEverySpectrumBeforeItIsApplied) {
  PortableBackend backend;
  DirectCepstralStreamNode node(&backend, 2);
  int calls = 0;
  // The hook edits the spectrum in place. Its length is the transform length: a window of 2 x 16 =
  // 32 gives 64.
  const SpectrumHook silence = [&calls](float* spectrum, int length) {
    ++calls;
    EXPECT_EQ(length, 64);
    std::fill(spectrum, spectrum + length, 0.0f);
  };
  const std::vector<float> x = test::whiteNoise(16 * 10, 9);
  const auto y = runStream(
      node, backend, x, 10, 16, [](int) { return std::vector<float>(4, 0.0f); }, 3, silence);
  // One call per frame and not per push: ten frames arrive in four pushes.
  EXPECT_EQ(calls, 10);
  ASSERT_EQ(y.size(), x.size());
  for (float v : y) ASSERT_EQ(v, 0.0f);
}

TEST(StreamNodeTest, EmptyPushChangesNothingAndCloneIsIndependent) {
  PortableBackend backend;
  auto pool = makeBufferPool(16);
  DirectCepstralStreamNode node(&backend, 2);
  BufferList out, excitation;
  TensorList features;
  for (int i = 0; i < 3; ++i) {
    features.tensors.push_back(test::tensorOf(backend, {0.0f, 0.0f}));
    excitation.buffers.push_back(pool->acquire());
  }
  node.pushFrames(out, features, excitation, {}, 16);
  const std::uint64_t received = node.filter()->received();
  const std::size_t emitted = out.size();
  EXPECT_EQ(emitted, 1u);
  features.tensors.clear();
  // The first push emptied `excitation`, so both lists are empty here and their counts agree.
  node.pushFrames(out, features, excitation, {}, 16);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(out.endOfStream);
  EXPECT_EQ(node.filter()->received(), received);
  EXPECT_EQ(node.hop(), 16);

  auto copy = node.clone(nullptr);
  auto* clone = dynamic_cast<DirectCepstralStreamNode*>(copy.get());
  ASSERT_NE(clone, nullptr);
  // The clone takes over the window setting but none of the stream: no hop is fixed and no filter
  // exists until its first push.
  EXPECT_EQ(clone->hop(), -1);
  EXPECT_EQ(clone->framesPerWindow(), 2);
  EXPECT_EQ(clone->filter(), nullptr);
  const std::vector<float> x = test::whiteNoise(16 * 8, 2);
  const auto feature = [](int) { return std::vector<float>{0.01f, 0.02f}; };
  const auto a = runStream(*clone, backend, x, 8, 16, feature);
  // Separate pools keep the two nodes from lending each other's buffers.
  EXPECT_NE(clone->fftPool(), node.fftPool());
  // The node still carries three frames of an unfinished stream. Its next run is compared exactly
  // with that of the fresh clone, so anything left over from them would show.
  node.reset();
  EXPECT_EQ(node.hop(), -1);
  const auto b = runStream(node, backend, x, 8, 16, feature);
  EXPECT_EQ(a, b);
}

TEST(StreamNodeTest, KernelChildMiscountsAreEvenedOutAtTheEnd) {
  PortableBackend backend;
  struct Case {
    int perFrame;
    std::int64_t missing, surplus;
  };
  // With no output per frame all six spectra are missing; with two per frame twelve arrive for six
  // frames, and six are surplus.
  for (const Case c : {Case{0, 6, 0}, Case{2, 0, 6}}) {
    SCOPED_TRACE(c.perFrame);
    CepstralStreamNode node(&backend, 2);
    node.children.push_back(std::make_unique<test::MiscountingLayer>(&backend, c.perFrame));
    ASSERT_TRUE(node.bindChildren());
    const std::vector<float> x = test::whiteNoise(16 * 6, 1);
    const auto y = runStream(node, backend, x, 6, 16, [](int) { return std::vector<float>{0.0f, 0.0f}; });
    // The output length follows the excitation, whatever the child delivers.
    EXPECT_EQ(y.size(), x.size());
    EXPECT_EQ(node.missingSpectra(), c.missing);
    EXPECT_EQ(node.surplusSpectra(), c.surplus);
  }
}

TEST(StreamNodeTest, BindRules) {
  PortableBackend backend;
  CepstralStreamNode cepstral(&backend, 2);
  EXPECT_FALSE(cepstral.bindChildren());
  // A plain graph node is not a layer, so it cannot serve as the child.
  cepstral.children.push_back(std::make_unique<GraphNode>(&backend));
  EXPECT_FALSE(cepstral.bindChildren());
  cepstral.children.clear();
  cepstral.children.push_back(std::make_unique<test::ProbeLayer>(&backend, 0, 2, 1));
  EXPECT_FALSE(cepstral.bindChildren());
  cepstral.children.clear();
  cepstral.children.push_back(std::make_unique<test::ProbeLayer>(&backend, 3));
  EXPECT_TRUE(cepstral.bindChildren());
  // The first child alone was accepted, so it is the count of two that fails.
  cepstral.children.push_back(std::make_unique<test::ProbeLayer>(&backend));
  EXPECT_FALSE(cepstral.bindChildren());

  DirectCepstralStreamNode direct(&backend, 2);
  // The direct node takes its cepstrum straight from the features and therefore binds without a
  // child, and refuses one.
  EXPECT_TRUE(direct.bindChildren());
  direct.children.push_back(std::make_unique<test::ProbeLayer>(&backend));
  EXPECT_FALSE(direct.bindChildren());
}

TEST(StreamNodeFactoryTest, ParameterBlocks) {
  test::SynthesisLoader loader;
  const NodeRegistry& r = loader.registry();
  struct Case {
    std::string_view key;
    std::vector<std::uint8_t> bytes;
    bool accepted;
  };
  // The fields are packed without padding: 4 + 1 + 4 = 9 bytes, which is why the cases are built
  // from bytes and not from words.
  const auto block9 = [](std::int32_t p, std::uint8_t flag, std::int32_t count) {
    return cat({le32(p), {flag}, le32(count)});
  };
  // The first field must be even and positive, with 64 accepted and 66 refused. Flag values 0 and
  // 2 pass while 1 fails, and the last field must be above zero. The direct node needs a further
  // word, 13 bytes in all, and refuses zero in it.
  const Case cases[] = {
      {keys::kCepstralStreamNode, block9(4, 0, 1), true},
      {keys::kCepstralStreamNode, block9(64, 2, 7), true},
      {keys::kCepstralStreamNode, cat({block9(4, 0, 1), {0}}), false},
      {keys::kCepstralStreamNode, le32(4), false},
      {keys::kCepstralStreamNode, block9(3, 0, 1), false},
      {keys::kCepstralStreamNode, block9(0, 0, 1), false},
      {keys::kCepstralStreamNode, block9(-2, 0, 1), false},
      {keys::kCepstralStreamNode, block9(66, 0, 1), false},
      {keys::kCepstralStreamNode, block9(4, 1, 1), false},
      {keys::kCepstralStreamNode, block9(4, 0, 0), false},
      {keys::kLogPolarStreamNode, block9(4, 0, 240), true},
      {keys::kLogPolarStreamNode, block9(4, 0, -240), false},
      {keys::kDirectCepstralStreamNode, cat({block9(4, 0, 1), le32(5)}), true},
      {keys::kDirectCepstralStreamNode, cat({block9(4, 0, 1), le32(0)}), false},
      {keys::kDirectCepstralStreamNode, block9(4, 0, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.bytes.size() << " bytes");
    auto node = callFactory(r, c.key, c.bytes);
    EXPECT_EQ(node != nullptr, c.accepted);
    if (node != nullptr) {
      EXPECT_EQ(node->context(), loader.backend());
    }
  }
  // The factory stores even a hop this large as given; whether a node can run at a hop is a
  // separate question, put to acceptsHop.
  auto logPolar = callFactory(r, keys::kLogPolarStreamNode, block9(6, 0, 123456));
  ASSERT_NE(logPolar, nullptr);
  EXPECT_EQ(static_cast<LogPolarStreamNode*>(logPolar.get())->expectedHop(), 123456);
  EXPECT_EQ(static_cast<LogPolarStreamNode*>(logPolar.get())->framesPerWindow(), 6);
}

TEST(StreamNodeFactoryTest, WriterBuildsEachStreamNodeThroughTheDeserializer) {
  test::SynthesisLoader loader;
  const build::StreamWindow window{4};
  EXPECT_NE(loader.loadAs<DirectCepstralStreamNode>(build::directCepstralStream(window)), nullptr);
  EXPECT_NE(loader.loadAs<CepstralStreamNode>(build::cepstralStream(window, build::identity())), nullptr);
  auto logPolar = loader.loadAs<LogPolarStreamNode>(build::logPolarStream(window, 240, build::identity()));
  ASSERT_NE(logPolar, nullptr);
  EXPECT_EQ(logPolar->expectedHop(), 240);
  // A child that is not a layer fails the bind.
  EXPECT_EQ(loader.load(build::cepstralStream(window, build::empty())), nullptr);
}

TEST(StreamNodeDeathTest, PushContractBreaches) {
  PortableBackend backend;
  // Pools outlive the nodes that hold their frames.
  std::vector<std::shared_ptr<BufferPool>> pools;
  const auto push = [&backend, &pools](StreamNode& node, int frames, int featuresCount, bool end, int hop) {
    // The reference into the vector holds only until the next emplace_back, which may move the
    // elements; nothing is added during this call.
    auto& pool = pools.emplace_back(makeBufferPool(hop));
    BufferList out, excitation;
    TensorList features;
    for (int i = 0; i < frames; ++i) excitation.buffers.push_back(pool->acquire());
    for (int i = 0; i < featuresCount; ++i) features.tensors.push_back(test::tensorOf(backend, {0.0f, 0.0f}));
    features.endOfStream = excitation.endOfStream = end;
    node.pushFrames(out, features, excitation, {}, hop);
  };
  const auto unequal = [&] {
    DirectCepstralStreamNode node(&backend, 2);
    push(node, 2, 1, false, 16);
  };
  const auto afterEnd = [&] {
    DirectCepstralStreamNode node(&backend, 2);
    push(node, 1, 1, true, 16);
    push(node, 1, 1, true, 16);
  };
  // Both 16 and 32 are valid hops for this window, so only the change between the pushes can end
  // the process.
  const auto changedHop = [&] {
    DirectCepstralStreamNode node(&backend, 2);
    push(node, 1, 1, false, 16);
    push(node, 1, 1, false, 32);
  };
  const auto refusedHop = [&] {
    LogPolarStreamNode node(&backend, 2, 32);
    // 66 values fit hop 16 (window 32, transform 64, plus 2), the hop that is pushed. The spectrum
    // size is therefore not what fails, only the hop, which differs from the 32 the node was built
    // for.
    node.children.push_back(std::make_unique<test::ConstantLayer>(&backend, std::vector<float>(66, 0.0f)));
    node.bindChildren();
    push(node, 1, 1, false, 16);
  };
  // EXPECT_DEATH runs its statement in a child process, so the pools and nodes touched there leave
  // this process unchanged. The text must match part of the message on standard error.
  EXPECT_DEATH(unequal(), "different counts");
  EXPECT_DEATH(afterEnd(), "after the end");
  EXPECT_DEATH(changedHop(), "hop changed");
  EXPECT_DEATH(refusedHop(), "does not accept");
}

}  // namespace
}  // namespace morvanta
