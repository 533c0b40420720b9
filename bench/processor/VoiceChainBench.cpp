// The whole processing chain with the shipped model: 48 kHz, blocks of 128,
// the worker's cycles run after each block (realtime-cycle mode), a
// generated voice, ten seconds of a spoken recording looped (a synthetic
// sung tone when the test voices were not made). An iteration includes
// loading and priming; the rtf counter is the block loop's alone (one core);
// items are samples.
// Argument i: the four latency options in menu order, 4 realtime latency off.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <string>

#include "processor/ChainOptions.h"
#include "tools/common/WavFile.h"
#include "tools/vp-render/ProcessorRender.h"

namespace morvanta {
namespace {

constexpr double kRate = 48000.0;

std::vector<float> benchInput(std::string& label) {
  std::string error;
  const auto wav = tools::readWavFile(MORVANTA_TEST_VOICES_DIR "/Front_Center.wav", error);
  std::vector<float> voice;
  if (wav && wav->sampleRate == 48000 && wav->frameCount() > 0) {
    voice = wav->channel(0);
    label = "Front_Center";
  } else {
    voice.resize(48000);
    for (std::size_t i = 0; i < voice.size(); ++i) {
      double v = 0.0;
      for (int h = 1; h <= 10; ++h) v += std::sin(2.0 * M_PI * 220.0 * h * static_cast<double>(i) / kRate) / h;
      voice[i] = static_cast<float>(0.2 * v);
    }
    label = "synthetic tone";
  }
  std::vector<float> input(static_cast<std::size_t>(10 * kRate));
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = voice[i % voice.size()];
  return input;
}

void BM_VoiceChain(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  const juce::StringArray options = latencyOptionTexts();
  std::string label;
  const std::vector<float> input = benchInput(label);
  ProcessorRenderSettings settings;
  settings.model = ModelFileLocations{juce::File(), juce::File(MORVANTA_MODEL_FILE)};
  settings.rate = kRate;
  settings.block = 128;
  settings.realtimeLatency = index < options.size();
  settings.option = settings.realtimeLatency ? options[index] : juce::String("Highest Quality");
  settings.generate = std::array<float, 3>{0.5f, 0.5f, 0.0f};
  ProcessorRenderResult result;
  for (auto _ : state) {
    result = renderThroughProcessor(input, settings);
    if (!result.ok) {
      state.SkipWithError(result.error.c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
  state.counters["rtf"] = result.seconds / (static_cast<double>(input.size()) / kRate);
  state.counters["latency_ms"] = 1000.0 * result.reported / kRate;
  state.SetLabel(label);
}
BENCHMARK(BM_VoiceChain)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvanta
