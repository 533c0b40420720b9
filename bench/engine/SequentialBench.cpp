// Overhead of streaming blocks through a chain of trivial layers.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/modules/SequentialNode.h"
#include "engine/tensor/cpu/PortableBackend.h"

namespace {

using namespace morvanta;

// Measures what a chain of four layers costs when each one merely copies its input tensors and
// passes on the end-of-stream flag. The benchmark binds the chain once, then pushes the same
// zeroed list of 80-value frames through it, counting frames as items.
class CopyStage : public LayerNode {
 public:
  using LayerNode::LayerNode;
  void process(TensorList& output, TensorList& input) override {
    // The size is read from the first tensor, so an empty input uses 0 instead of touching
    // input[0].
    resizeTensorList(output, context(), static_cast<int>(input.size()), input.empty() ? 0 : input[0].size());
    for (std::size_t i = 0; i < input.size(); ++i) input[i].copyTo(output[i]);
    output.endOfStream = input.endOfStream;
  }
};

void BM_SequentialCopyChain(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  PortableBackend backend;
  SequentialNode chain(&backend);
  for (int i = 0; i < 4; ++i) chain.children.push_back(std::make_unique<CopyStage>(&backend));
  chain.bindChildren();
  TensorList input, output;
  resizeTensorList(input, &backend, frames, 80);
  for (std::size_t i = 0; i < input.size(); ++i) input[i].zero();
  for (auto _ : state) {
    chain.process(output, input);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(BM_SequentialCopyChain)->Arg(1)->Arg(16)->Arg(256);

}  // namespace
