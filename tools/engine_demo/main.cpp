// Prints one line per engine area, as a smoke test of a fresh build.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/modules/SequentialNode.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/JitBackend.h"

namespace {

using namespace morvanta;

// A stand-in stage with a chosen latency and stride that passes its frames on.
class TimingStage : public LayerNode {
 public:
  TimingStage(ComputeBackend* context, int latency, int numerator, int denominator, bool inPlace)
      : LayerNode(context), latency_(latency), numerator_(numerator), denominator_(denominator), inPlace_(inPlace) {}

  void process(TensorList& output, TensorList& input) override {
    if (&output != &input) {
      resizeTensorList(output, context(), static_cast<int>(input.size()), input.empty() ? 0 : input[0].size());
      for (std::size_t i = 0; i < input.size(); ++i) input[i].copyTo(output[i]);
    }
    output.endOfStream = input.endOfStream;
  }
  int latency() const override { return latency_; }
  int strideNumerator() const override { return numerator_; }
  int strideDenominator() const override { return denominator_; }
  bool processesInPlace() const override { return inPlace_; }

 private:
  int latency_, numerator_, denominator_;
  bool inPlace_;
};

// Runs a layer's worth of vector work on the generated-code back end, at the
// tier ENGINE_CPU_TIER names (sse4, avx or avx2) or the host's best.
void reportJitBackend() {
  const CpuTierSelection selection = selectCpuTier(hostCpuCaps(), std::getenv("ENGINE_CPU_TIER"));
  if (!selection.message.empty()) std::fprintf(stderr, "engine_demo: ENGINE_CPU_TIER: %s\n", selection.message.c_str());
  JitBackend backend(selection.caps);
  backend.seedRandom(7);
  auto x = backend.createVector(100, false), y = backend.createVector(100, true);
  x->fillNormal(0.0f, 1.0f);
  x->scaleAddTo(*y, 0.5f);
  y->hyperbolicTangent(*y);
  y->logisticSigmoid(*x);
  x->combineInto(*y);
  y->softmax(*x);
  x->softmaxWithCutoff(*y, 0.01f);
  std::printf("cpu: %s | tier %s | kernels generated: %lld\n", describeCpuFlags(backend.options()).c_str(),
              selection.tierLabel.c_str(), static_cast<long long>(backend.kernelCache().kernelsGenerated()));
}

}  // namespace

int main() {
  PortableBackend backend;
  SequentialNode chain(&backend);
  chain.children.push_back(std::make_unique<TimingStage>(&backend, 3, 2, 1, false));
  chain.children.push_back(std::make_unique<TimingStage>(&backend, 0, 1, 1, true));
  chain.children.push_back(std::make_unique<TimingStage>(&backend, 5, 1, 2, false));
  if (!chain.bindChildren()) {
    std::fprintf(stderr, "engine_demo: the chain did not bind\n");
    return 1;
  }

  TensorList input, output;
  resizeTensorList(input, &backend, 4, 32);
  for (std::size_t i = 0; i < input.size(); ++i) input[i].fillUniform(-1.0f, 1.0f);
  chain.process(output, input);
  const auto afterFirst = backend.createdTensorCount();
  for (int block = 0; block < 100; ++block) chain.process(output, input);
  const auto created = backend.createdTensorCount() - afterFirst;

  std::printf("backend %s | chain latency %d, stride %d/%d | tensors created after first block: %lld\n",
              backend.backendName(), chain.latency(), chain.strideNumerator(), chain.strideDenominator(),
              static_cast<long long>(created));
  reportJitBackend();
  return 0;
}
