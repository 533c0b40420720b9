/*
 * Takes a voice model from its parameter bytes, through the binding of its children, to running
 * streams. The loader turns bytes or a node tree into a model, the model creates synthesis and
 * analysis streams, and harmonic tones of known pitch are run through them, so that pitch and
 * envelope can be compared with expected values. A synthesis stream needs its conditioning
 * callback before the first block, and after the block marked as last it refuses input until
 * reset().
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VoiceModelTestKit.h"
#include "engine/modelwriter/AnalyticVoiceModel.h"
#include "engine/ops/VoiceAnalysisStream.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/ops/VoiceSynthesisStream.h"
#include "engine/voice/ParameterFrame.h"

namespace morvanta {
namespace {

using test::VoiceModelLoader;

// Packs the parameters in order: an optional 32-bit mode, two 32-bit values, then three 16-bit
// ones. That makes 4 + 4 + 6 = 14 bytes without a mode and 18 with one; a missing mode shortens
// the bytes instead of being written as zero.
std::vector<std::uint8_t> modelWords(std::optional<std::int32_t> mode, std::int32_t rate, std::int32_t n, int s, int g,
                                     int h) {
  std::vector<std::uint8_t> bytes;
  if (mode) test::appendI32(bytes, *mode);
  test::appendI32(bytes, rate);
  test::appendI32(bytes, n);
  const auto halves = test::u16s({s, g, h});
  bytes.insert(bytes.end(), halves.begin(), halves.end());
  return bytes;
}

TEST(VoiceModelFactory, ChecksLengthsThenEveryParameter) {
  VoiceModelLoader loader;
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool makesNode;
  };
  // Lengths 13, 15 and 17 lie right beside the valid 14 and 18. The refused rows after them have a
  // valid length and fail on a value: n may be 1 or 1024 but not 48, and s may equal n, as in the
  // last row, but not exceed it, as 257 does with 256.
  const std::vector<Case> cases = {
      {modelWords(std::nullopt, 48000, 1024, 240, 2, 1), true},
      {modelWords(1, 48000, 1024, 240, 2, 1), true},
      {std::vector<std::uint8_t>(13, 0), false},
      {std::vector<std::uint8_t>(15, 0), false},
      {std::vector<std::uint8_t>(17, 0), false},
      {modelWords(std::nullopt, 3999, 1024, 240, 2, 1), false},
      {modelWords(std::nullopt, 48000, 0, 0, 2, 1), false},
      {modelWords(std::nullopt, 48000, 48, 8, 2, 1), false},
      {modelWords(std::nullopt, 48000, 256, 257, 2, 1), false},
      {modelWords(std::nullopt, 48000, 1024, 240, 1, 1), false},
      {modelWords(std::nullopt, 48000, 1024, 240, 2, 0), false},
      {modelWords(std::nullopt, 48000, 1024, 240, 2, 4097), false},
      {modelWords(std::nullopt, 48000, 1, 1, 2, 1), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(loader.make(keys::kVoiceModelNode, c.bytes) != nullptr, c.makesNode) << testing::PrintToString(c.bytes);
  // An unknown mode is no reason to refuse the bytes: 7 gives a node that reports mode 0.
  auto seven = loader.make(keys::kVoiceModelNode, modelWords(7, 48000, 1024, 240, 2, 1));
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(static_cast<VoiceModelNode&>(*seven).mode(), 0);
  auto one = loader.make(keys::kVoiceModelNode, modelWords(1, 48000, 1024, 240, 2, 3));
  EXPECT_EQ(static_cast<VoiceModelNode&>(*one).mode(), 1);
  EXPECT_EQ(static_cast<VoiceModelNode&>(*one).synthesizerCount(), 3);
}

// The analytic model's voice model, tiny and at stage `stage`.
NodeSpec tinyModel(int stage = 3) { return analytic::voiceModel({stage, true}); }

TEST(VoiceModelBind, EveryPositionNeedsItsTypeIncludingThePeakReference) {
  VoiceModelLoader loader;
  const NodeSpec model = tinyModel();
  ASSERT_NE(loader.load(model), nullptr);
  // Each required position given a plain layer instead (the optional scaler
  // at index 5 accepts anything).
  for (std::size_t i = 0; i < model.children.size(); ++i) {
    // A fresh copy each round keeps the replaced child the only difference from the model that
    // loaded above.
    NodeSpec broken = model;
    broken.children[i] = build::sequential({});
    EXPECT_EQ(loader.load(broken) != nullptr, i == 5) << "child " << i;
  }
  NodeSpec shortOne = model;
  shortOne.children.pop_back();
  EXPECT_EQ(loader.load(shortOne), nullptr);
  // A second synthesizer needs H = 2 in the words.
  NodeSpec two = model;
  // Index 4 holds the synthesizer, so its copy goes in front of it and the later children, the
  // optional scaler among them, move up by one.
  two.children.insert(two.children.begin() + 4, model.children[4]);
  EXPECT_EQ(loader.load(two), nullptr);
  build::VoiceModelWords words;
  words.length = 256;
  NodeSpec rebuilt = build::voiceModel(words, two.children);
  auto node = loader.loadAs<VoiceModelNode>(rebuilt);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->synthesizerCount(), 2);
}

TEST(VoiceModelBind, ModeOneTakesTheSpectralTrackerAndAScalerChild) {
  VoiceModelLoader loader;
  const NodeSpec model = tinyModel(2);
  const analytic::PitchTrackerOptions p = analytic::pitchOptions({2, true});
  build::Specs kids = model.children;
  // In mode 0 the pitch tracker comes first and the encoder second; mode 1 wants them the other
  // way round, with the normalizer at index 2. `kids` is a copy, so model.children[0] can still be
  // read at the end of the test.
  kids[0] = model.children[1];  // encoder
  kids[1] = analytic::spectralPitchTracker(p);
  kids[2] = build::standardNormalizer(build::vector(std::vector<float>(65, 0.0f)),
                                      build::vector(std::vector<float>(65, 1.0f)));
  build::VoiceModelWords words;
  words.mode = 1;
  words.length = 256;
  auto node = loader.loadAs<VoiceModelNode>(build::voiceModel(words, kids));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->pitchVariantCount(), 1);
  EXPECT_NE(node->clonePitchTracker(-1), nullptr);
  EXPECT_NE(node->createSynthesisStream(nullptr), nullptr);
  kids[1] = model.children[0];  // a positional tracker where the spectral one belongs
  EXPECT_EQ(loader.load(build::voiceModel(words, kids)), nullptr);
}

// The note is 69 + 12 log2(f / 440): 440 Hz gives 69, and 220 Hz, an octave lower, gives 57. The
// trip through log and exp mirrors the logarithmic pitch records, and the tolerance has to cover
// its rounding.
TEST(VoiceFeatureFrontEnd, WritesThePitchAsANoteNumber) {
  EXPECT_NEAR(VoiceFeatureFrontEnd::noteOf(std::exp(std::log(440.0f))), 69.0f, 1e-4f);
  EXPECT_NEAR(VoiceFeatureFrontEnd::noteOf(220.0f), 57.0f, 1e-4f);
}

// Sums the harmonics of `hz` below 8 kHz with amplitudes 1 / h, all starting at phase 0: 36 of
// them for 220 Hz, as 37 · 220 = 8140. Such a sum stays below 1.86, so the default amplitude of
// 0.2 keeps the peaks under 0.38.
std::vector<float> tone(double hz, int samples, double amplitude = 0.2) {
  std::vector<float> x(static_cast<std::size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    double v = 0.0;
    for (int h = 1; h * hz < 8000.0; ++h) v += std::sin(2.0 * M_PI * hz * h * i / 48000.0) / h;
    x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * v);
  }
  return x;
}

// Runs a stream over `input` in 480-sample blocks; answers every frame.
std::vector<std::vector<float>> run(VoiceSynthesisStream& stream, const std::vector<float>& input) {
  std::vector<std::vector<float>> frames;
  TensorList out;
  const int block = 480;
  for (int at = 0; at < static_cast<int>(input.size()); at += block) {
    const int n = std::min(block, static_cast<int>(input.size()) - at);
    // True once, for the block that reaches the end, which may be short: 1000 samples go in as
    // 480, 480 and 40. Empty input makes no call at all, so the stream would not be told of an
    // end.
    const bool last = at + n >= static_cast<int>(input.size());
    EXPECT_TRUE(stream.process(out, input.data() + at, n, last));
    for (const auto& t : out.tensors) {
      EXPECT_EQ(out.endOfStream, last);
      // `out` is passed to every call, so the values are copied here before the next block.
      // Collecting after each call relies on process() replacing the list's contents, not adding
      // to them.
      frames.push_back(t->toVector());
    }
  }
  return frames;
}

// Answers each request with `frames` vectors of 128 zeros, the neutral conditioning. They are
// zeroed on every call, so whatever the list held before can't matter. The callback keeps the raw
// backend pointer, so the backend has to outlive the stream's use of it.
void zeroConditioning(VoiceSynthesisStream& stream, ComputeBackend* backend) {
  stream.setConditioningCallback([backend](TensorList& list, int frames) {
    resizeTensorList(list, backend, frames, 128);
    for (auto& t : list.tensors) t->zero();
  });
}

// Median pitch of the voiced frames, which a few stray frames at the onset or end move far less
// than a mean. With no voiced frame it returns 0, which fails the comparisons with 220 and 440 Hz.
// For an even count it takes the upper middle value, index 2 of 4.
double medianF0(const std::vector<std::vector<float>>& frames) {
  std::vector<float> voiced;
  for (const auto& f : frames)
    if (f[frame::kVoiced] > 0.5f) voiced.push_back(f[frame::kF0]);
  if (voiced.empty()) return 0.0;
  std::nth_element(voiced.begin(), voiced.begin() + static_cast<std::ptrdiff_t>(voiced.size() / 2), voiced.end());
  return voiced[voiced.size() / 2];
}

TEST(VoiceSynthesisStream, WritesFramesWithTheirPitchAndRepeatsAfterReset) {
  VoiceModelLoader loader;
  auto model = loader.loadAs<VoiceModelNode>(analytic::voiceModel({3, false}));
  ASSERT_NE(model, nullptr);
  auto stream = model->createSynthesisStream(nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->frameSize(), frame::kSize);
  const std::vector<float> input = tone(220.0, 48000);
  TensorList out;
  // Refused without leaving a trace: the stream `second` never sees such a call and still has to
  // give the same frames.
  EXPECT_FALSE(stream->process(out, input.data(), 480, false));  // no conditioning callback
  zeroConditioning(*stream, loader.backend());
  const auto first = run(*stream, input);
  EXPECT_GT(first.size(), 150u);
  EXPECT_NEAR(medianF0(first), 220.0, 3.0);
  for (const auto& f : first)
    for (float v : f) ASSERT_TRUE(std::isfinite(v));
  EXPECT_FALSE(stream->process(out, input.data(), 480, false));  // after the last block
  // Restarts the ended stream but keeps its callback: the next run sets none and still has to
  // succeed.
  stream->reset();
  EXPECT_EQ(run(*stream, input), first);
  auto second = model->createSynthesisStream(nullptr);
  zeroConditioning(*second, loader.backend());
  EXPECT_EQ(run(*second, input), first);

  // A callback that adds ln 2 to every (logarithmic) record: an octave up.
  auto shifted = model->createSynthesisStream(nullptr);
  zeroConditioning(*shifted, loader.backend());
  // Adding ln 2 to a natural logarithm doubles the frequency, so 220 Hz becomes 440, and the
  // tolerance doubles with it from 3 to 6 Hz.
  shifted->setPitchCallback([](PitchFrame* records, int count, bool) {
    for (int i = 0; i < count; ++i) records[i].value += std::log(2.0f);
  });
  EXPECT_NEAR(medianF0(run(*shifted, input)), 440.0, 6.0);
}

// With the comb smoothing off, the neutral vector gives back the encoder's
// envelope. With it on (the shipped design), a voiced 440 Hz tone keeps its
// level above 1.5 kHz and loses most of the band-to-band ripple of its
// resolved harmonics below.
TEST(VoiceSynthesisStream, TheNeutralVectorKeepsTheEnvelope) {
  for (bool smoothing : {false, true}) {
    SCOPED_TRACE(smoothing ? "comb smoothing" : "no comb smoothing");
    analytic::VoiceModelOptions options{3, false};
    options.combSmoothing = smoothing;
    VoiceModelLoader loader;
    auto model = loader.loadAs<VoiceModelNode>(analytic::voiceModel(options));
    ASSERT_NE(model, nullptr);
    auto stream = model->createSynthesisStream(nullptr);
    zeroConditioning(*stream, loader.backend());
    // At 440 Hz the harmonics 440, 880 and 1320 Hz stand well apart below 1.5 kHz and make the
    // ripple that the smoothing has to remove.
    const std::vector<float> input = tone(smoothing ? 440.0 : 150.0, 48000);
    const auto frames = run(*stream, input);
    // Compare the mid-file envelope with the encoder's own analysis.
    auto analysis = model->createAnalysisStream(nullptr);
    ASSERT_NE(analysis, nullptr);
    TensorList x, y, features, recycle;
    std::vector<ClipFrame> clip;
    analysis->analyzeClip(x, y, features, recycle, clip, input.data(), static_cast<int>(input.size()));
    // The averaging loop indexes both lists up to 149 without a check, so both lengths have to be
    // asserted first.
    ASSERT_GT(features.size(), 150u);
    ASSERT_GT(frames.size(), 150u);
    // A steady tone: the envelopes averaged over the middle.
    std::vector<double> in(analytic::kBands, 0.0), out(analytic::kBands, 0.0);
    for (int b = 0; b < analytic::kBands; ++b) {
      // A hundred frames, each weighted 1 / 100, away from the start and end of the tone.
      // Comparing averages also means that the two streams' frames need not line up one to one.
      for (std::size_t i = 50; i < 150; ++i) {
        in[static_cast<std::size_t>(b)] += features[i].get(b) / 100.0;
        out[static_cast<std::size_t>(b)] += frames[i][static_cast<std::size_t>(b)] / 100.0;
      }
      if (!smoothing) {
        EXPECT_NEAR(out[static_cast<std::size_t>(b)], in[static_cast<std::size_t>(b)], 0.02) << b;
      }
    }
    if (smoothing) {
      // An average: the level above 1.5 kHz stays (within 0.4 dB).
      double levelIn = 0.0, levelOut = 0.0;
      int count = 0;
      for (int b = 0; b < analytic::kBands; ++b) {
        if (analytic::melCentre(b) < 1500.0) continue;
        levelIn += in[static_cast<std::size_t>(b)], levelOut += out[static_cast<std::size_t>(b)], ++count;
      }
      // Only the mean level is compared, since smoothing may shift energy between neighbouring
      // bands: 0.05 · 20 / ln 10 = 0.43 dB.
      EXPECT_NEAR(levelOut / count, levelIn / count, 0.05);
      // The ripple (second differences between bands) below 1.5 kHz.
      const auto ripple = [](const std::vector<double>& e) {
        double sum = 0.0;
        // A straight slope has second differences of 0 and adds nothing, while a spike of 0, 1, 0
        // adds 2 at its top. Testing the centre of b + 1 keeps the upper neighbour below 1.5 kHz
        // too.
        for (int b = 1; analytic::melCentre(b + 1) < 1500.0; ++b)
          sum += std::fabs(e[static_cast<std::size_t>(b - 1)] - 2.0 * e[static_cast<std::size_t>(b)] +
                           e[static_cast<std::size_t>(b + 1)]);
        return sum;
      };
      EXPECT_LT(ripple(out), 0.3 * ripple(in));
    }
    const auto& outFrame = frames[100];
    EXPECT_GT(outFrame[frame::kVoiced], 0.5f);
    EXPECT_NEAR(outFrame[frame::kBreathiness], analytic::kBaseBreathinessDb, 1e-3f);
  }
}

TEST(VoiceAnalysisStream, GivesRecordsLevelsAndAVoiceVector) {
  VoiceModelLoader loader;
  auto model = loader.loadAs<VoiceModelNode>(analytic::voiceModel({3, false}));
  ASSERT_NE(model, nullptr);
  auto analysis = model->createAnalysisStream(nullptr);
  ASSERT_NE(analysis, nullptr);
  EXPECT_EQ(analysis->vectorSize(), 128);
  EXPECT_EQ(analysis->mixtureSize(), 64);
  TensorList x, y, features, recycle;
  std::vector<ClipFrame> clip;
  // A null pointer with length 0 is accepted and gives an empty clip; the same lists then serve
  // the real clip.
  analysis->analyzeClip(x, y, features, recycle, clip, nullptr, 0);
  EXPECT_TRUE(clip.empty());
  const std::vector<float> input = tone(200.0, 24000);
  analysis->analyzeClip(x, y, features, recycle, clip, input.data(), static_cast<int>(input.size()));
  ASSERT_GT(clip.size(), 50u);
  EXPECT_EQ(x.size(), clip.size());
  int voiced = 0;
  for (const ClipFrame& f : clip) voiced += f.voiced;
  EXPECT_GT(voiced, static_cast<int>(clip.size()) / 2);
  auto vector = loader.backend()->createVector(128, true);
  // The 64 mixture values go to the upper half of the vector, from index 64. The peak reference is
  // written into the same vector afterwards, so the checks below see the result of both calls.
  analysis->writeMixture(*vector, x, y);
  analysis->writePeakReference(*vector, x);
  EXPECT_FLOAT_EQ(vector->get(3), 1.0f);  // the timbre pull of an analysed voice
  EXPECT_FLOAT_EQ(vector->get(0), 0.0f);
  // The mixture is an average of the frames' envelopes: within their range.
  float lo = 1e9f, hi = -1e9f;
  // Band 10 stands in for the others. The bounds start at ±1e9 so that the first frame replaces
  // both, and the 1e-4 margin allows for rounding in the average.
  for (std::size_t i = 0; i < y.size(); ++i) {
    lo = std::min(lo, y[i].get(10));
    hi = std::max(hi, y[i].get(10));
  }
  EXPECT_GE(vector->get(64 + 10), lo - 1e-4f);
  EXPECT_LE(vector->get(64 + 10), hi + 1e-4f);
}

}  // namespace
}  // namespace morvanta
