/*
 * Feeds HarmonicSynth frames of a steady pitch and compares the samples with a double-precision
 * reference, or measures their spectrum. A fixture builds the synth over a table of multipliers,
 * makes the parameter tensors and cuts one frame stream into calls. Neighbouring frames overlap,
 * so the synth holds a frame back until the next one arrives or the stream ends, and the block
 * counts rest on that. After the end, a reset is needed before the next stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "engine/modules/ParameterNodes.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/HarmonicSynth.h"
#include "support/ExcitationTestKit.h"

namespace morvanta {
namespace {

// Changing either constant changes the sample rate, 240 / 0.005 = 48000, which the spectrum checks
// below write out as a literal.
constexpr int kN = 240;
constexpr float kPeriod = 0.005f;  // 48 kHz

struct Fixture {
  PortableBackend backend;
  std::unique_ptr<VectorTensor> table;
  std::unique_ptr<VectorParamNode> tableNode;
  std::shared_ptr<BufferPool> pool = makeBufferPool(kN);
  std::unique_ptr<HarmonicSynth> synth;
  // Frames carry raw pointers to these tensors, so the fixture owns them until the test is over.
  std::vector<std::unique_ptr<VectorTensor>> params;

  explicit Fixture(const std::vector<float>& multipliers) {
    table = backend.createVector(static_cast<int>(multipliers.size()), true);
    // The table is filled before the synth is built, because values set later are not seen.
    for (std::size_t j = 0; j < multipliers.size(); ++j) table->set(static_cast<int>(j), multipliers[j]);
    tableNode = std::make_unique<VectorParamNode>(table.get());
    synth = std::make_unique<HarmonicSynth>(&backend, *tableNode, pool, kN, 1.0f, kPeriod);
  }
  // A parameter tensor: every log-amplitude `logAmplitude`, phases `phase`.
  const VectorTensor* frameParams(float logAmplitude, float phase = 0.0f) {
    const int k = static_cast<int>(table->size());
    // An empty table still gets a one-element tensor, so frames have something to point at while
    // the loop writes nothing.
    auto t = backend.createVector(std::max(1, 2 * k), true);
    for (int j = 0; j < k; ++j) {
      t->set(j, logAmplitude);
      t->set(k + j, phase);
    }
    params.push_back(std::move(t));
    return params.back().get();
  }
  // Frames i = first ... first + count - 1 of a steady f0, phase-continuous.
  HarmonicFrameList frames(int first, int count, float f0, const VectorTensor* p, bool end) {
    HarmonicFrameList list;
    // The phase origin is in cycles and grows with the stream index i: at 210 Hz it gains 1.05 per
    // frame. Restarting i in each call would break the phase between calls.
    for (int i = first; i < first + count; ++i) list.frames.push_back({f0, f0 * kPeriod * i, p});
    list.endOfStream = end;
    return list;
  }
  std::vector<float> run(const std::vector<int>& split, float f0, const VectorTensor* p, std::vector<int>* counts) {
    std::vector<float> samples;
    BufferList out;
    int first = 0;
    for (std::size_t c = 0; c < split.size(); ++c) {
      // The call replaces what `out` held, so each count covers one call. Only the last part of
      // the split carries the end flag.
      synth->synthesizeHarmonics(out, frames(first, split[c], f0, p, c + 1 == split.size()));
      first += split[c];
      if (counts) counts->push_back(static_cast<int>(out.size()));
      test::appendSamples(samples, out);
    }
    return samples;
  }
};

// The windowed burst of frame i (centre i N): harmonic amplitudes A, phases 0.
std::vector<double> burst(const std::vector<float>& multipliers, double amplitude, double f0, int i) {
  std::vector<double> s(2 * kN);
  const double fs = kN / kPeriod;
  for (int k = 0; k < 2 * kN; ++k) {
    // The window is 0 at k = 0 and 1 at the centre k = kN. Since w(k) + w(k + kN) = 1, overlapping
    // frames of a steady tone keep its level.
    const double w = 0.5 * (1.0 - std::cos(2.0 * M_PI * k / (2.0 * kN)));
    for (float h : multipliers)
      s[k] += w * amplitude * std::cos(2.0 * M_PI * ((k - kN) * f0 * h / fs + f0 * kPeriod * i * h));
  }
  return s;
}

TEST(HarmonicSynth, OneFrameWithTheEndGivesItsSecondHalf) {
  for (float logAmplitude : {3.0f, 0.0f, -1.0f}) {
    SCOPED_TRACE(logAmplitude);
    Fixture f({1.0f});
    std::vector<int> counts;
    const auto samples = f.run({1}, 330.0f, f.frameParams(logAmplitude), &counts);
    ASSERT_EQ(counts, std::vector<int>{1});
    // Log-amplitudes above 0 are capped: 3 and 0 both give amplitude 1, while -1 gives 0.368.
    const auto expected = burst({1.0f}, std::exp(std::fmin(0.0, double(logAmplitude))), 330.0, 0);
    for (int k = 0; k < kN; ++k) ASSERT_NEAR(samples[k], expected[kN + k], 2e-5) << k;
  }
}

TEST(HarmonicSynth, FramesInAnySplitGiveOneBlockEachOneFrameLate) {
  const std::vector<float> multipliers = {1.0f, 2.0f, 3.5f};
  // The split {2, 0, 4, 3} yields 1, 0, 4 and 4 blocks: the first call keeps a frame back and the
  // last one flushes it. Every split must match the first bit for bit.
  const std::vector<std::vector<int>> splits = {{9}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 0, 4, 3}, {0, 9}};
  std::vector<float> reference;
  for (const auto& split : splits) {
    Fixture f(multipliers);
    std::vector<int> counts;
    const auto samples = f.run(split, 210.0f, f.frameParams(0.0f), &counts);
    EXPECT_EQ(samples.size(), 9u * kN);
    if (reference.empty()) reference = samples;
    EXPECT_EQ(samples, reference);
  }
  // Block 0 is the second half of frame 1 plus the first half of frame 2.
  const auto a = burst(multipliers, 1.0, 210.0, 0), b = burst(multipliers, 1.0, 210.0, 1);
  for (int k = 0; k < kN; ++k) ASSERT_NEAR(reference[k], a[kN + k] + b[k], 1e-4) << k;
}

TEST(HarmonicSynth, EmptyTableIsSilentAndKeepsTheCount) {
  Fixture f({});
  std::vector<int> counts;
  const auto samples = f.run({3, 2}, 200.0f, f.frameParams(0.0f), &counts);
  // Three frames give two blocks with one frame waiting; two more frames and the end give three.
  EXPECT_EQ(counts, (std::vector<int>{2, 3}));
  for (float v : samples) EXPECT_EQ(v, 0.0f);
}

TEST(HarmonicSynth, ReadsItsTableAtConstructionOnly) {
  Fixture f({1.0f, 2.0f});
  Fixture g({1.0f, 2.0f});
  g.table->set(1, 7.0f);
  const auto a = f.run({6}, 200.0f, f.frameParams(-0.5f), nullptr);
  const auto b = g.run({6}, 200.0f, g.frameParams(-0.5f), nullptr);
  EXPECT_EQ(a, b);
}

TEST(HarmonicSynth, HarmonicsSoundAtTheirMultiplesWithEqualLevels) {
  std::vector<float> multipliers;
  for (int h = 1; h <= 10; ++h) multipliers.push_back(static_cast<float>(h));
  Fixture f(multipliers);
  const auto samples = f.run({100, 100}, 200.0f, f.frameParams(0.0f), nullptr);
  ASSERT_EQ(samples.size(), 200u * kN);
  // Levels by correlation over whole periods of the steady part.
  const std::size_t begin = 10 * kN, end = 190 * kN;
  for (int h = 1; h <= 10; ++h) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
      sum += double(samples[i]) * std::polar(1.0, -2.0 * M_PI * 200.0 * h * i / 48000.0);
    // The span of 43200 samples holds 180 periods of 200 Hz, so the other harmonics cancel. A unit
    // cosine sums to half the sample count, hence the factor 2 that puts it at 0 dB.
    const double db = 20.0 * std::log10(2.0 * std::abs(sum) / double(end - begin));
    EXPECT_NEAR(db, 0.0, 0.1) << h;
  }
  const auto power = test::powerSpectrum(samples, begin, end - begin, 65536);
  // Ten harmonics: the ten largest peaks.
  const test::HarmonicReport report = test::harmonicReport(power, 48000.0 / 65536.0, 200.0, 10);
  EXPECT_EQ(report.peaksOffHarmonics, 0);
  EXPECT_GE(report.harmonicEnergy, 0.999);
}

TEST(HarmonicSynth, UnusableFramesAddSilence) {
  Fixture f({1.0f, 2.0f});
  BufferList out;
  HarmonicFrameList frames = f.frames(0, 4, 200.0f, f.frameParams(0.0f), true);
  // Each of these frames is spoiled in a different field. They still take up their blocks, so four
  // frames give four blocks, and three are counted as skipped.
  frames.frames[1].f0 = NAN;
  frames.frames[2].params = nullptr;
  frames.frames[3].phaseOrigin = INFINITY;
  f.synth->synthesizeHarmonics(out, frames);
  ASSERT_EQ(out.size(), 4u);
  for (const PooledBuffer& b : out.buffers)
    for (float v : *b) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(f.synth->skippedFrames(), 3);
}

TEST(HarmonicSynthDeathTest, ACallAfterTheEndIsAProgrammingError) {
  Fixture f({1.0f});
  BufferList out;
  f.synth->synthesizeHarmonics(out, f.frames(0, 2, 200.0f, f.frameParams(0.0f), true));
  // The dying call runs in a child process, so the synth here is untouched and can be reset and
  // used again.
  EXPECT_DEATH(f.synth->synthesizeHarmonics(out, f.frames(2, 1, 200.0f, f.frameParams(0.0f), false)), "end");
  f.synth->reset();
  f.synth->synthesizeHarmonics(out, f.frames(0, 1, 200.0f, f.frameParams(0.0f), false));
  EXPECT_EQ(out.size(), 0u);
}

}  // namespace
}  // namespace morvanta
