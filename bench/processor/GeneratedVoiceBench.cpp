// A generated voice from the timbre editor's three values with the shipped
// model: the embedding, the model's noise node and layer wrapper, and the
// new voice source. The processor generates one on the message thread
// whenever the editor's values change, so it must stay well inside a timer
// tick (goal: at most 1 ms). The values change every iteration, as while the
// user drags.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/voice/LoadedVoiceModel.h"
#include "processor/PointSourceNode.h"
#include "processor/services/GeneratedVoice.h"

namespace morvanta {
namespace {

void BM_MakeGeneratedVoice(benchmark::State& state) {
  std::string error;
  const auto model = LoadedVoiceModel::fromFile(MORVANTA_MODEL_FILE, &error);
  if (model == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  const GeneratedVoiceComputer compute = voiceModelComputer(model->voiceModel());
  int step = 0;
  for (auto _ : state) {
    const float t = static_cast<float>(step++ % 1000) / 1000.0f;
    std::unique_ptr<PointSourceNode> voice = makeGeneratedVoice(compute, t, 1.0f - t, 0.5f * t);
    benchmark::DoNotOptimize(voice->data.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeGeneratedVoice)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvanta
