// The voice engine host end to end: one second of 220 Hz parameter frames
// (200 frames of 5 ms at 48 kHz) per iteration; the counter rtf is seconds
// of audio per second of processing. No library does this, so there is no
// peer; the kernels inside have theirs.

#include <benchmark/benchmark.h>

#include "engine/voice/VoiceEngine.h"
#include "tests/engine/voice/VoiceHostKit.h"

namespace morvanta {
namespace {

void runHost(benchmark::State& state, build::VoiceHostOptions options) {
  options.framesPerWindow = state.range(0) == 1024 ? 2 : 4;
  test::VoiceLoader loader;
  std::unique_ptr<GraphNode> node = loader.load(build::voiceHost(options));
  auto* host = dynamic_cast<VoiceEngineNode*>(node.get());
  if (host == nullptr || host->engine() == nullptr || host->engine()->fftLength() != state.range(0)) {
    state.SkipWithError("the host did not load");
    return;
  }
  test::HostDriver driver(*host, loader.backend(), options.frameValues);
  for (int i = 0; i < 200; ++i) driver.call(1, 220.0f, false);  // warm up
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(driver.call(1, 220.0f, false).size());
  }
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_VoiceEngineHost(benchmark::State& state) { runHost(state, {}); }
BENCHMARK(BM_VoiceEngineHost)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_VoiceEngineHostGlottal(benchmark::State& state) {
  build::VoiceHostOptions options;
  options.glottal = true;
  runHost(state, options);
}
BENCHMARK(BM_VoiceEngineHostGlottal)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_VoiceEngineHostNeural(benchmark::State& state) {
  build::VoiceHostOptions options;
  options.filterStage = true;
  runHost(state, options);
}
BENCHMARK(BM_VoiceEngineHostNeural)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvanta
