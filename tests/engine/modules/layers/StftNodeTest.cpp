#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "engine/modules/StftNode.h"
#include "support/DirectDft.h"
#include "support/LayerTestKit.h"

namespace morvanta {
namespace {

using namespace test;

StftNode::Config config(int fft, int hop, int frame, int lead = 0, int tail = 0,
                        StftNode::Output output = StftNode::Output::kMagnitude) {
  StftNode::Config c;
  c.output = output;
  c.fftLength = fft;
  c.hop = hop;
  c.frameLength = frame;
  c.framingOption = lead;
  c.framingMode = tail;
  return c;
}

// The transform with the kernel exp(-2 pi i j k / n) of one windowed frame centred in n,
// bins 0 .. n / 2.
std::vector<std::complex<double>> directDft(const std::vector<float>& frame, const std::vector<float>& window, int n) {
  std::vector<std::complex<double>> buffer(static_cast<std::size_t>(n));
  const std::size_t offset = static_cast<std::size_t>((n - static_cast<int>(frame.size())) / 2);
  for (std::size_t j = 0; j < frame.size(); ++j) buffer[offset + j] = static_cast<double>(frame[j]) * window[j];
  std::vector<std::complex<double>> spectrum = test::directDft(buffer, -1);
  spectrum.resize(static_cast<std::size_t>(n / 2 + 1));
  return spectrum;
}

// Frames of the stream as the node cuts them (no padding): start at f x hop.
std::vector<float> frameAt(const std::vector<float>& samples, int start, int length) {
  return std::vector<float>(samples.begin() + start, samples.begin() + start + length);
}

TEST(Stft, MatchesADirectTransformOfTheWindowedCentredFrames) {
  PortableBackend backend;
  std::mt19937 random(12);
  struct Case {
    int fft, hop, frame;
  };
  for (const Case c : {Case{64, 16, 64}, Case{64, 10, 41}, Case{128, 32, 100}, Case{2, 1, 2}, Case{16, 3, 7}}) {
    for (StftNode::Output mode : {StftNode::Output::kMagnitude, StftNode::Output::kComplex}) {
      SCOPED_TRACE(testing::Message() << c.fft << "/" << c.hop << "/" << c.frame
                                      << (mode == StftNode::Output::kComplex ? " complex" : " magnitude"));
      StftNode node(&backend, config(c.fft, c.hop, c.frame, 0, 0, mode));
      ASSERT_TRUE(node.bindChildren());
      const Frames stream = randomFrames(random, 300, 1);
      std::vector<float> samples;
      for (const auto& s : stream) samples.push_back(s[0]);
      const Frames spectra = runStream(node, stream, oneBlock(300), &backend);
      ASSERT_EQ(spectra.size(), static_cast<std::size_t>((300 - c.frame) / c.hop + 1));
      for (std::size_t f = 0; f < spectra.size(); ++f) {
        const auto expected = directDft(frameAt(samples, static_cast<int>(f) * c.hop, c.frame), node.window(), c.fft);
        double peak = 0.0;
        for (const auto& x : expected) peak = std::max(peak, std::abs(x));
        const double tolerance = 1e-5 * std::max(peak, 1e-3);
        const std::vector<float>& got = spectra[f];
        ASSERT_EQ(got.size(), static_cast<std::size_t>(mode == StftNode::Output::kComplex ? c.fft + 2 : c.fft / 2 + 1));
        for (std::size_t k = 0; k < expected.size(); ++k) {
          if (mode == StftNode::Output::kMagnitude) {
            EXPECT_NEAR(got[k], std::abs(expected[k]), tolerance) << "frame " << f << " bin " << k;
          } else {
            EXPECT_NEAR(got[2 * k], expected[k].real(), tolerance) << "frame " << f << " bin " << k;
            EXPECT_NEAR(got[2 * k + 1], expected[k].imag(), tolerance) << "frame " << f << " bin " << k;
          }
        }
      }
    }
  }
}

TEST(Stft, FftLengthTwoGivesTheSumAndTheDifference) {
  PortableBackend backend;
  StftNode node(&backend, config(2, 1, 2));
  ASSERT_TRUE(node.bindChildren());
  // The periodic Hann window of 2 is (0, 1): the pair becomes (0, a1).
  EXPECT_EQ(node.window(), (std::vector<float>{0.0f, 1.0f}));
  TensorList output;
  const float pair[2] = {3.0f, -5.0f};
  stftAnalyze(node, output, pair, 2, false);
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(valuesOf(output[0]), (std::vector<float>{5.0f, 5.0f}));
}

TEST(Stft, APartialFrameGivesNoTensorsAndKeepsTheFlag) {
  PortableBackend backend;
  StftNode node(&backend, config(16, 4, 16));
  ASSERT_TRUE(node.bindChildren());
  TensorList output;
  resizeTensorList(output, &backend, 3, 9);
  std::vector<float> samples(10, 0.5f);
  stftAnalyze(node, output, samples.data(), 10, false);
  EXPECT_TRUE(output.empty());
  EXPECT_FALSE(output.endOfStream);
  stftAnalyze(node, output, samples.data(), 5, true);
  EXPECT_TRUE(output.empty());  // 15 samples and no tail padding: still no frame
  EXPECT_TRUE(output.endOfStream);
}

TEST(Stft, BindRejections) {
  PortableBackend backend;
  Weights w(&backend);
  struct Case {
    std::string name;
    StftNode::Config config;
    int windowChild;  // -1: none; else the child vector's size
  };
  auto child = [](StftNode::Config c) {
    c.windowKind = StftNode::kChildWindow;
    return c;
  };
  const std::vector<Case> table = {
      {"fft 384", config(384, 128, 384), -1},
      {"fft 1", config(1, 1, 1), -1},
      {"fft above 65536", config(131072, 1024, 4096), -1},
      {"hop above the frame", config(64, 33, 32), -1},
      {"hop 0", config(64, 0, 32), -1},
      {"frame above the fft", config(64, 16, 65), -1},
      {"negative lead", config(64, 16, 64, -1, 0), -1},
      {"lead above the cap", config(64, 16, 64, (1 << 20) + 1, 0), -1},
      {"unknown tail mode", config(64, 16, 64, 0, -5), -1},
      {"window child of the wrong size", child(config(64, 16, 32)), 31},
      {"window child missing", child(config(64, 16, 32)), -1},
      {"a child beside a Hann window", config(64, 16, 32), 32},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    StftNode node(&backend, c.config);
    if (c.windowChild >= 0) node.children.push_back(w.vector(c.windowChild));
    EXPECT_FALSE(node.bindChildren());
  }
  StftNode ok(&backend, child(config(64, 16, 32, 3, FrameSplitter::kPadToLastSample)));
  ok.children.push_back(w.vector(32));
  EXPECT_TRUE(ok.bindChildren());
  EXPECT_EQ(ok.fftLength(), 64);
  EXPECT_EQ(ok.window(), dynamic_cast<VectorParamNode&>(*ok.child(0)).tensor()->toVector());
}

TEST(Stft, FactoryRejections) {
  PortableBackend backend;
  const std::vector<std::uint32_t> good = {1, 512, 128, 512, 0, static_cast<std::uint32_t>(-4097), 0, 0};
  auto node = makeStftNode(&backend, good.data(), 32, {});
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->bindChildren());
  auto changed = [&](std::size_t word, std::uint32_t value) {
    std::vector<std::uint32_t> words = good;
    words[word] = value;
    return makeStftNode(&backend, words.data(), 32, {});
  };
  EXPECT_EQ(changed(0, 2), nullptr);
  EXPECT_NE(changed(0, 0), nullptr);
  EXPECT_EQ(changed(6, 1), nullptr);
  EXPECT_NE(changed(6, static_cast<std::uint32_t>(-1)), nullptr);
  EXPECT_EQ(changed(7, 1), nullptr);
  EXPECT_EQ(makeStftNode(&backend, good.data(), 28, {}), nullptr);
  std::vector<std::uint32_t> longer = good;
  longer.push_back(0);
  EXPECT_EQ(makeStftNode(&backend, longer.data(), 36, {}), nullptr);
}

TEST(Stft, CloneKeepsAChildWindowWithoutItsChild) {
  PortableBackend backend;
  Weights w(&backend);
  auto source = std::make_unique<StftNode>(&backend, [] {
    auto c = config(32, 8, 16);
    c.windowKind = StftNode::kChildWindow;
    return c;
  }());
  source->children.push_back(w.vector(16));
  ASSERT_TRUE(source->bindChildren());
  auto copy = source->clone(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(dynamic_cast<StftNode&>(*copy).window(), source->window());
}

TEST(Stft, ATonePeaksAtItsBin) {
  PortableBackend backend;
  StftNode node(&backend, config(512, 128, 512, 0, FrameSplitter::kPadToWholeHops));
  ASSERT_TRUE(node.bindChildren());
  std::vector<float> tone(4800);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0));
  TensorList output;
  stftAnalyze(node, output, tone.data(), static_cast<int>(tone.size()), true);
  ASSERT_FALSE(output.empty());
  const std::vector<float> bins = valuesOf(output[3]);
  EXPECT_EQ(std::max_element(bins.begin(), bins.end()) - bins.begin(), 11);
}

}  // namespace
}  // namespace morvanta
