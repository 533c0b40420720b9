/*
 * Checks two kernels that turn feature frames into packed spectra, one from cepstra directly and
 * one from the log-magnitudes and phases of a child layer. Expected values come from a slow
 * double-precision transform or are worked out by hand. Both kernels answer a frame of the wrong
 * size with silence and a count, limit large log-magnitudes and keep non-finite values out of the
 * spectrum.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "StreamTestKit.h"
#include "VoiceTestLayers.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/SpectralSynthKernel.h"

namespace morvanta {
namespace {

constexpr int kFft = 64;

// The spectra are copies, so they stay valid after the kernel, its buffers and the pool are gone.
struct KernelRun {
  std::vector<std::vector<float>> spectra;
  std::int64_t malformed = 0;
  std::int64_t clamped = 0;
};

// Each run builds a new kernel, so the counters cover only the frames passed in.
KernelRun runDirect(const std::vector<std::vector<float>>& tensors, int fftLength = kFft) {
  PortableBackend backend;
  auto pool = makeBufferPool(fftLength);
  DirectCepstralSynthKernel kernel(pool, fftLength);
  TensorList features;
  for (const auto& t : tensors) features.tensors.push_back(test::tensorOf(backend, t));
  BufferList out;
  kernel.process(out, features);
  KernelRun run;
  for (const PooledBuffer& b : out.buffers) run.spectra.push_back(*b);
  run.malformed = kernel.malformedFrames();
  run.clamped = kernel.clampedFrames();
  return run;
}

// The cepstral rule in double precision with a direct DFT.
std::vector<double> referenceCepstralSpectrum(const std::vector<float>& x, int f) {
  const int a = static_cast<int>(x.size());
  const int h = a / 2;
  std::vector<double> buf(static_cast<std::size_t>(f), 0.0);
  // Values 0 to h go to the front of the buffer and the rest to its end, each scaled by 10 /
  // (quefrency + 1). For a = 8, x[4] lands in buf[4] times 10/5, and x[7] in buf[f - 1] times
  // 10/2.
  for (int i = 0; i <= h; ++i) buf[static_cast<std::size_t>(i)] = 10.0 * x[static_cast<std::size_t>(i)] / (i + 1);
  for (int k = 1; k < h; ++k)
    buf[static_cast<std::size_t>(f - k)] = 10.0 * x[static_cast<std::size_t>(a - k)] / (k + 1);
  std::vector<double> out(static_cast<std::size_t>(f));
  for (int k = 0; k <= f / 2; ++k) {
    double re = 0.0, im = 0.0;
    for (int j = 0; j < f; ++j) {
      const double phase = 2.0 * std::numbers::pi * j * k / f;
      re += buf[static_cast<std::size_t>(j)] * std::cos(phase);
      // The sine is added, so this transform has a positive exponent; the packed imaginary parts
      // depend on that sign.
      im += buf[static_cast<std::size_t>(j)] * std::sin(phase);
    }
    // The real part is the log-magnitude and the imaginary part the phase, so one complex
    // exponential yields the bin.
    const std::complex<double> z = std::exp(std::complex<double>(re, im));
    // The sine sums vanish at bins 0 and f / 2, which makes both real. Slot 1 is therefore free to
    // hold bin f / 2, and bin k takes slots 2k and 2k + 1.
    if (k == 0) {
      out[0] = z.real();
    } else if (k == f / 2) {
      out[1] = z.real();
    } else {
      out[static_cast<std::size_t>(2 * k)] = z.real();
      out[static_cast<std::size_t>(2 * k + 1)] = z.imag();
    }
  }
  return out;
}

void expectSpectrum(const std::vector<float>& got, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << i;
}

std::vector<double> flat(double value) {
  std::vector<double> s(kFft, 0.0);
  s[0] = s[1] = value;
  for (int k = 1; k < kFft / 2; ++k) s[static_cast<std::size_t>(2 * k)] = value;
  return s;
}

TEST(CepstralKernelTest, ZeroCepstrumGivesOnesAndTheFirstValueAFlatGain) {
  const KernelRun zero = runDirect({std::vector<float>(8, 0.0f)});
  expectSpectrum(zero.spectra.at(0), flat(1.0), 1e-6);
  std::vector<float> onlyFirst(8, 0.0f);
  // The first value is scaled by 10, so 0.05 becomes a log-gain of 0.5, and every bin becomes
  // exp(0.5), about 1.649.
  onlyFirst[0] = 0.05f;
  const KernelRun gain = runDirect({onlyFirst});
  expectSpectrum(gain.spectra.at(0), flat(std::exp(0.5)), 1e-5);
  EXPECT_EQ(zero.malformed + gain.malformed, 0);
}

TEST(CepstralKernelTest, CausalAndAnticausalPartsFillTheBufferByQuefrency) {
  // a = 2 sets only quefrencies 0 and 1; a = F fills the whole buffer.
  for (int a : {2, 10, kFft}) {
    SCOPED_TRACE(a);
    std::vector<float> x = test::whiteNoise(static_cast<std::size_t>(a), static_cast<unsigned>(a), 0.02f);
    const KernelRun run = runDirect({x});
    expectSpectrum(run.spectra.at(0), referenceCepstralSpectrum(x, kFft), 2e-5);
  }
}

TEST(CepstralKernelTest, UnusableSizesGiveSilenceAndAreCounted) {
  // An empty frame, an odd size and a size above the transform length are refused. The good frame
  // comes last to show that the kernel carries on after them.
  const KernelRun run = runDirect({{}, std::vector<float>(3, 0.1f), std::vector<float>(kFft + 2, 0.1f), {0.0f, 0.0f}});
  ASSERT_EQ(run.spectra.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    for (float v : run.spectra[static_cast<std::size_t>(i)]) ASSERT_EQ(v, 0.0f);
  }
  EXPECT_EQ(run.spectra[3][0], 1.0f);
  EXPECT_EQ(run.malformed, 3);
}

TEST(CepstralKernelTest, HugeAndNonFiniteValuesNeverReachTheSpectrum) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 3e38 is finite, but ten times that overflows a float, so finite inputs can also lead to
  // infinities.
  const KernelRun run =
      runDirect({{100.0f, 0.0f}, {nan, 0.0f, 0.0f, 0.0f}, {inf, 1.0f}, {-inf, 0.0f}, {3e38f, -3e38f}});
  ASSERT_EQ(run.spectra.size(), 5u);
  for (const auto& s : run.spectra) {
    for (float v : s) ASSERT_TRUE(std::isfinite(v));
  }
  // A log-magnitude of 1000 is clamped to 20.
  EXPECT_NEAR(run.spectra[0][0], std::exp(20.0f), std::exp(20.0f) * 1e-6f);
  EXPECT_EQ(run.spectra[1][0], 0.0f);
  EXPECT_GE(run.clamped, 3);
}

TEST(LogPolarKernelTest, ZerosGiveOnesAndPhasePiGivesMinusOne) {
  PortableBackend backend;
  auto pool = makeBufferPool(kFft);
  // The child yields 33 log-magnitudes followed by 33 phases, 66 values for a transform length of
  // 64.
  test::ConstantLayer child(&backend, std::vector<float>(kFft + 2, 0.0f));
  LogPolarSynthKernel kernel(pool, &child, kFft);
  TensorList features;
  features.tensors.push_back(backend.createVector(1, true));
  BufferList out;
  kernel.process(out, features);
  ASSERT_EQ(out.size(), 1u);
  expectSpectrum(*out[0], flat(1.0), 0.0);

  const int h = kFft / 2;
  // Phases start at index h + 1, so this sets bin 5, which appears in slots 10 and 11. The
  // log-magnitude at index 7 appears in slot 14.
  child.values_[static_cast<std::size_t>(h + 1 + 5)] = std::numbers::pi_v<float>;
  child.values_[static_cast<std::size_t>(h + 1 + 6)] = std::numbers::pi_v<float> / 2;
  child.values_[7] = std::log(2.0f);
  kernel.process(out, features);
  EXPECT_NEAR((*out[0])[10], -1.0f, 1e-6f);
  EXPECT_NEAR((*out[0])[11], 0.0f, 1e-6f);
  // Phase pi/2 in the negative-exponent convention is -i in the packed one.
  EXPECT_NEAR((*out[0])[12], 0.0f, 1e-6f);
  EXPECT_NEAR((*out[0])[13], -1.0f, 1e-6f);
  EXPECT_NEAR((*out[0])[14], 2.0f, 1e-6f);
}

TEST(LogPolarKernelTest, WrongSizesAndNonFiniteValues) {
  PortableBackend backend;
  auto pool = makeBufferPool(kFft);
  // The child gives 64 values where 66 are needed, so the frame is malformed.
  test::ConstantLayer child(&backend, std::vector<float>(kFft, 0.0f));
  LogPolarSynthKernel kernel(pool, &child, kFft);
  TensorList features;
  features.tensors.push_back(backend.createVector(1, true));
  BufferList out;
  kernel.process(out, features);
  for (float v : *out[0]) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(kernel.malformedFrames(), 1);

  child.values_.assign(kFft + 2, 0.0f);
  child.values_[1] = std::numeric_limits<float>::quiet_NaN();
  child.values_[2] = 500.0f;
  // Index 36 is h + 1 + 3, the phase of bin 3. An infinite phase counts as 0, so slot 6 stays 1,
  // whereas the NaN log-magnitude silences bin 1.
  child.values_[static_cast<std::size_t>(kFft / 2 + 4)] = std::numeric_limits<float>::infinity();
  kernel.process(out, features);
  for (float v : *out[0]) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ((*out[0])[2], 0.0f);
  EXPECT_NEAR((*out[0])[4], std::exp(20.0f), std::exp(20.0f) * 1e-6f);
  EXPECT_EQ((*out[0])[6], 1.0f);
  // Only the 500 counts as clamped; the NaN and the infinite phase do not.
  EXPECT_EQ(kernel.clampedFrames(), 1);
}

TEST(SpectralKernelDeathTest, ProcessAfterTheEnd) {
  const auto twice = [] {
    auto pool = makeBufferPool(kFft);
    DirectCepstralSynthKernel kernel(pool, kFft);
    TensorList features;
    // A call with no frames but with the end flag is enough to close the stream.
    features.endOfStream = true;
    BufferList out;
    kernel.process(out, features);
    kernel.process(out, features);
  };
  EXPECT_DEATH(twice(), "after the end");
}

}  // namespace
}  // namespace morvanta
