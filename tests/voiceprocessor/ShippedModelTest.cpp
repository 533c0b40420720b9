// The shipped model in the processor: it loads through the processor's own
// tree check and its voice stages turn a sung input into the model's voice.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/tensor/cpu/PortableBackend.h"
#include "processor/ModelFileLoader.h"
#include "processor/PointSourceNode.h"
#include "processor/VoiceModelTree.h"
#include "processor/VoiceProcessor.h"
#include "support/TempFolder.h"
#include "voiceprocessor/ProcessorHarness.h"

namespace morvanta {
namespace {

const juce::File kShipped(MORVANTA_RESOURCES_DIR "/models/analytic.model");

// A voice-like tone: 220 Hz with falling harmonics and a slow vibrato.
std::vector<float> sungTone(int count, double rate) {
  std::vector<float> tone(static_cast<std::size_t>(count));
  double phase = 0.0;
  for (int i = 0; i < count; ++i) {
    const double f = 220.0 * (1.0 + 0.01 * std::sin(2.0 * M_PI * 5.0 * i / rate));
    phase += 2.0 * M_PI * f / rate;
    double v = 0.0;
    for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
    tone[static_cast<std::size_t>(i)] = static_cast<float>(0.2 * v);
  }
  return tone;
}

struct ShippedRun {
  std::vector<float> input;
  std::vector<float> output;
  int latency = 0;
};

// Loads the shipped model into a processor with one enabled (neutral) source
// and runs a second and a half of the tone, the worker driven after each block.
ShippedRun runShipped(const juce::String& option, bool realtimeLatency) {
  test::TempFolder folder;
  auto processor = test::makeStandaloneProcessor();
  processor->setSynchronousWorker(true);
  processor->document().useRealtimeLatency = realtimeLatency;
  processor->document().realtimeLatencyOption = option;
  processor->document().mapState.addSource(
      std::make_unique<PointSourceNode>(std::vector<float>(128, 0.0f), std::vector<float>(4, 0.0f)));
  const ModelFileLocations where{folder.path().getChildFile("data/userdata.bin"), kShipped};
  where.user.getParentDirectory().createDirectory();
  const juce::Result loaded = processor->loadModel(where, checkVoiceModelTree);
  EXPECT_TRUE(loaded.wasOk()) << loaded.getErrorMessage();
  EXPECT_EQ(processor->modelStatus(), "");
  processor->prepareToPlay(48000, 128);
  EXPECT_TRUE(processor->chainRunning()) << processor->chainStatus();
  ShippedRun run;
  run.latency = processor->getLatencySamples();
  run.input = sungTone(72000, 48000.0);
  processor->runWorkerCycles();
  juce::AudioBuffer<float> buffer(2, 128);
  juce::MidiBuffer midi;
  for (std::size_t start = 0; start + 128 <= run.input.size(); start += 128) {
    for (int c = 0; c < 2; ++c) buffer.copyFrom(c, 0, run.input.data() + start, 128);
    processor->processBlock(buffer, midi);
    processor->runWorkerCycles();
    run.output.insert(run.output.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 128);
  }
  EXPECT_EQ(processor->blockPath().underruns(), 0);
  return run;
}

TEST(ShippedModelTest, EveryLatencyOptionOfTheShippedModelMakesSound) {
  ASSERT_TRUE(kShipped.existsAsFile());
  const struct {
    const char* option;
    bool realtime;
  } rows[] = {{"Lowest Latency", true},
              {"Lower Latency", true},
              {"Higher Quality", true},
              {"Highest Quality", true},
              {"Highest Quality", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.option) + (row.realtime ? "" : ", realtime latency off"));
    const ShippedRun run = runShipped(row.option, row.realtime);
    ASSERT_EQ(run.output.size(), run.input.size() / 128 * 128);
    // After the latency and a short settling, the output is the model's
    // voice: finite, clearly audible, and not the delayed input.
    double energy = 0.0;
    double difference = 0.0;
    const std::size_t from = static_cast<std::size_t>(run.latency) + 4800;
    ASSERT_LT(from, run.output.size());
    for (std::size_t i = 0; i < run.output.size(); ++i) {
      ASSERT_TRUE(std::isfinite(run.output[i])) << "sample " << i;
      if (i < from) continue;
      const float passed = run.input[i - static_cast<std::size_t>(run.latency)];
      energy += static_cast<double>(run.output[i]) * run.output[i];
      difference += std::abs(static_cast<double>(run.output[i]) - passed);
    }
    const double count = static_cast<double>(run.output.size() - from);
    EXPECT_GT(std::sqrt(energy / count), 0.01);
    EXPECT_GT(difference / count, 0.001);
  }
}

TEST(ShippedModelTest, TheTreeCheckAcceptsTheShippedTreeAndEveryOptionPrimes) {
  PortableBackend backend;
  const ModelLoadResult result = loadModelFile(kShipped, backend, checkVoiceModelTree);
  ASSERT_NE(result.model, nullptr) << result.reason;
  juce::String reason;
  EXPECT_TRUE(verifyVoiceStages(*result.model->stages, reason)) << reason;
}

}  // namespace
}  // namespace morvanta
