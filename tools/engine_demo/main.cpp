// Prints one line per engine area, as a smoke test of a fresh build.

#include <cstdio>
#include <memory>

#include "engine/modules/SequentialNode.h"
#include "engine/tensor/cpu/PortableBackend.h"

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
  return 0;
}
