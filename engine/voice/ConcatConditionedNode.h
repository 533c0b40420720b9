#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/ConditionedLayerNode.h"

namespace morvanta {

// The plain conditioned layer of a model: one LayerNode child run on the
// frame-wise concatenation [main ; conditioning]. Frames that only one of the
// two lists holds are dropped (the owner pairs its streams), so the output
// has min(main, conditioning) frames, each as wide as the child makes it.
// process() runs the child on the main frames alone. Timing is the child's.
class ConcatConditionedNode : public ConditionedLayerNode {
 public:
  explicit ConcatConditionedNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  // Exactly one child, a LayerNode.
  bool bindChildren() override;

  void process(TensorList& output, TensorList& input) override;
  void processConditioned(TensorList& output, TensorList& main, TensorList& conditioning) override;

  int latency() const override;
  int strideNumerator() const override;
  int strideDenominator() const override;
  int producedWidth(int width) const override;
  // The child's widthAfter() on the joined width.
  int conditionedWidth(int mainWidth, int conditioningWidth) const override;

  LayerNode* layer() const { return layer_; }

 private:
  LayerNode* layer_ = nullptr;
  // The concatenated frames of the last call, reused while the widths stay.
  TensorList joined_;
};

// Factory: an empty parameter block.
std::unique_ptr<GraphNode> makeConcatConditionedNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                     std::vector<std::uint8_t> blob);

}  // namespace morvanta
