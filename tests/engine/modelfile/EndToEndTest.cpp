/*
 * Builds the demo model as file bytes, loads it back and streams two mixed tones through the
 * loaded chain, then checks the frames that come out against a plain double-precision computation
 * of the same front end. The reference borrows its window from the loaded StftNode, so the
 * comparison covers framing, transform, filter bank and normalisation but not the window's shape.
 * The same chain then serves as the yardstick for two clones, one without a store and one onto a
 * second store filled from the same bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "engine/modelwriter/DemoModel.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/SequentialNode.h"
#include "engine/modules/StftNode.h"
#include "support/DirectDft.h"
#include "support/LayerTestKit.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

using test::Frames;
using test::ModelLoader;

// The demo model's output computed directly, in double precision: windowed
// frames at f x hop, DFT magnitudes, the filter bank, layer normalisation.
Frames directFrontEnd(const std::vector<float>& samples, const std::vector<float>& window,
                      const DemoModelConfig& config) {
  const int n = config.fftLength;
  const DenseWeights bank = triangularFilterBank(n, config.bands, config.sampleRate);
  Frames out;
  // A frame counts only if all its n samples exist, so a partial tail is dropped. With 4096
  // samples, n = 512 and hop = 128 the last start is 3584, which gives 29 frames.
  for (std::size_t start = 0; start + static_cast<std::size_t>(n) <= samples.size();
       start += static_cast<std::size_t>(config.hop)) {
    std::vector<std::complex<double>> frame(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) frame[static_cast<std::size_t>(j)] = double(samples[start + j]) * window[j];
    const auto spectrum = test::directDft(frame, -1);
    std::vector<double> bands(static_cast<std::size_t>(config.bands));
    // Bins 0 to n / 2 are enough because the input is real and the upper bins mirror them in
    // magnitude.
    for (int b = 0; b < config.bands; ++b)
      for (int k = 0; k <= n / 2; ++k) bands[static_cast<std::size_t>(b)] += bank.at(b, k) * std::abs(spectrum[k]);
    double mean = 0.0, variance = 0.0;
    for (double v : bands) mean += v;
    mean /= config.bands;
    for (double v : bands) variance += (v - mean) * (v - mean);
    variance /= config.bands;
    std::vector<float> normalised;
    // Epsilon sits inside the root, so a frame whose bands are all equal gives zeros rather than 0
    // / 0.
    for (double v : bands) normalised.push_back(static_cast<float>((v - mean) / std::sqrt(variance + config.epsilon)));
    out.push_back(normalised);
  }
  return out;
}

Frames toneFrames(int count) {
  Frames samples;
  for (int i = 0; i < count; ++i)
    samples.push_back({static_cast<float>(0.6 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0) +
                                          0.2 * std::sin(2.0 * std::numbers::pi * 3150.0 * i / 48000.0))});
  return samples;
}

TEST(DemoModel, LoadedFromItsFileItMatchesADirectComputation) {
  const DemoModelConfig config;
  const std::vector<std::uint8_t> bytes = writeModelFile(demoModelSpec(config));
  ModelLoader loader;
  DeserializeError error;
  auto root = loader.loadBytes(bytes, &error);
  ASSERT_NE(root, nullptr) << error.message();
  auto* chain = dynamic_cast<SequentialNode*>(root.get());
  ASSERT_NE(chain, nullptr);
  auto* stft = dynamic_cast<StftNode*>(chain->child(0));
  ASSERT_NE(stft, nullptr);

  const Frames samples = toneFrames(4096);
  std::vector<float> flat;
  for (const auto& s : samples) flat.push_back(s[0]);
  std::mt19937 random(5);
  // The random split cuts the stream at places unrelated to the hop, so the chain has to carry
  // partial frames from one block to the next. The fixed seed makes a failure repeatable.
  const Frames got = test::runStream(*chain, samples, test::randomSplit(random, 4096, 700, false), loader.backend());
  const Frames expected = directFrontEnd(flat, stft->window(), config);
  ASSERT_EQ(got.size(), expected.size());
  ASSERT_EQ(got.size(), static_cast<std::size_t>((4096 - 512) / 128 + 1));
  for (std::size_t f = 0; f < got.size(); ++f) {
    ASSERT_EQ(got[f].size(), static_cast<std::size_t>(config.bands));
    for (int b = 0; b < config.bands; ++b) ASSERT_NEAR(got[f][b], expected[f][b], 1e-4) << f << " " << b;
  }

  // A clone without a store processes identically.
  auto copy = root->clone(nullptr);
  ASSERT_NE(copy, nullptr);
  // The results must be equal to the last bit. Since the chain has already run once and the clone
  // has not, this also requires that nothing from the earlier run reaches the output.
  EXPECT_EQ(test::runStream(static_cast<LayerNode&>(*copy), samples, test::oneBlock(4096), loader.backend()),
            test::runStream(*chain, samples, test::oneBlock(4096), loader.backend()));

  // A clone onto a second store filled from the same file refers to that
  // store's tensors, id for id.
  ModelLoader second;
  auto secondRoot = second.loadBytes(bytes);
  ASSERT_NE(secondRoot, nullptr);
  auto moved = root->clone(&second.store());
  ASSERT_NE(moved, nullptr);
  // The casts are unchecked: this relies on the chain's second layer having its weight matrix as
  // first child, so a change to the demo model's layout must be followed here.
  const auto weightsOf = [](GraphNode& tree) {
    return static_cast<MatrixParamNode*>(tree.child(1)->child(0))->matrix();
  };
  const WeightMatrix* original = weightsOf(*root);
  const WeightMatrix* cloned = weightsOf(*moved);
  EXPECT_NE(cloned, original);
  EXPECT_EQ(cloned->owner(), &second.store());
  EXPECT_EQ(cloned->id(), original->id());
  EXPECT_EQ(cloned, second.store().find(original->id()));
  EXPECT_EQ(test::runStream(static_cast<LayerNode&>(*moved), samples, test::oneBlock(4096), second.backend()),
            test::runStream(*chain, samples, test::oneBlock(4096), loader.backend()));
}

}  // namespace
}  // namespace morvanta
