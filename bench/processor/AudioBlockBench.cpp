// The audio thread's block procedure alone: a stereo block of 128 samples
// through the pre-gain, the input queue, the wake-up and the output queue,
// with the output queue kept fed and the input queue kept drained as the
// worker would (that share is in the figure; it is two queue passes).

#include <benchmark/benchmark.h>

#include <cmath>

#include "processor/AudioBlockPath.h"

namespace morvanta {
namespace {

void BM_AudioBlock(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  AudioBlockPath path;
  path.restart(1 << 16, 0, 3.0f, true);
  path.setRunning(true);
  juce::AudioBuffer<float> buffer(2, n);
  BlockOptions options;
  options.gainDb = 3.0f;
  float sample = 0.0f;
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) buffer.setSample(c, i, 0.25f * std::sin(0.01f * static_cast<float>(i)));
    for (int i = 0; i < n; ++i) path.outputQueue().push(0.5f);
    path.process(buffer, 2, options);
    while (path.inputQueue().pop(sample)) {
    }
    benchmark::DoNotOptimize(buffer.getReadPointer(1));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AudioBlock)->Arg(128);

}  // namespace
}  // namespace morvanta
