#pragma once

// A layer for container tests: it reports a chosen latency, stride and
// in-place flag, records the identities of the lists it is given, and writes
// input + offset into its output.

#include <vector>

#include "engine/modules/LayerNode.h"

namespace morvanta::test {

class ProbeLayer : public LayerNode {
 public:
  struct Call {
    const TensorList* output;
    const TensorList* input;
  };

  ProbeLayer(ComputeBackend* context, int latency = 0, int numerator = 1, int denominator = 1, bool inPlace = false,
             float offset = 1.0f)
      : LayerNode(context),
        latency_(latency),
        numerator_(numerator),
        denominator_(denominator),
        inPlace_(inPlace),
        offset_(offset) {}

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override {
    return finishClone(
        std::make_unique<ProbeLayer>(cloneContext(targetStore), latency_, numerator_, denominator_, inPlace_, offset_),
        targetStore);
  }

  void reset() override {
    frames = 0;
    GraphNode::reset();
  }

  void process(TensorList& output, TensorList& input) override {
    calls.push_back({&output, &input});
    const int count = static_cast<int>(input.size());
    if (&output != &input) resizeTensorList(output, context(), count, count == 0 ? 0 : input[0].size());
    for (int i = 0; i < count; ++i) {
      VectorTensor& in = input[static_cast<std::size_t>(i)];
      VectorTensor& out = output[static_cast<std::size_t>(i)];
      // The running frame count makes the output depend on the stream state.
      const float add = offset_ + static_cast<float>(frames++);
      for (int j = 0; j < in.size(); ++j) out.set(j, in.get(j) + add);
    }
    output.endOfStream = input.endOfStream;
  }

  int latency() const override { return latency_; }
  int strideNumerator() const override { return numerator_; }
  int strideDenominator() const override { return denominator_; }
  bool processesInPlace() const override { return inPlace_; }

  std::vector<Call> calls;
  int frames = 0;

 private:
  int latency_, numerator_, denominator_;
  bool inPlace_;
  float offset_;
};

}  // namespace morvanta::test
