#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/ElementwiseNode.h"

namespace morvanta {

// values[i] <- values[i] - max - ln(sum of e^(values[j] - max)), in place.
// A maximum of minus infinity (all values -inf) gives zeros; any NaN makes
// every value NaN. Nothing for count below 1.
void logSoftmaxInPlace(float* values, int count);

// The log-softmax of each whole frame.
class LogSoftmaxNode : public ElementwiseNode {
 public:
  using ElementwiseNode::ElementwiseNode;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void apply(VectorTensor& output, const VectorTensor& input) override;

 private:
  std::vector<float> scratch_;  // grows to the widest frame seen
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeLogSoftmaxNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t> blob);

}  // namespace morvanta
