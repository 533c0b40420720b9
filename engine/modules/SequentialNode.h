#pragma once

#include <vector>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"

namespace morvanta {

// Runs its children, all LayerNodes, one after the other: each child's output
// block is the next child's input. Intermediate blocks persist between calls,
// so once the shapes have settled processing allocates nothing. The caller's
// input is never written; an in-place child gets one buffer as input and
// output; the last child writes straight into the caller's output.
//
// latency() converts each child's latency into frames of the container's
// input through the exact product of the stride ratios before it, and rounds
// the sum up (saturating at INT32_MAX). Children that are not LayerNodes, or
// report a stride below 1, make bindChildren() answer false.
class SequentialNode : public LayerNode {
 public:
  explicit SequentialNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;
  int latency() const override;
  int strideNumerator() const override;
  int strideDenominator() const override;
  // Each child's widthAfter() in turn.
  // The first layer's (a chain takes what its first layer takes).
  int acceptedWidth() const override;
  int producedWidth(int width) const override;

  // Intermediate lists currently held (for tests and diagnostics).
  std::size_t bufferCount() const { return buffers_.size(); }

 private:
  std::vector<LayerNode*> layers_;
  std::vector<TensorList> buffers_;
  OutputPool pool_;
};

}  // namespace morvanta
