#pragma once

#include <cstdint>
#include <memory>

#include "engine/modules/LayerNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

// Runs two layers on the same input and adds their outputs: the output
// holds branch 2's frames, each plus branch 1's frame of the same position
// over the common width; frames only branch 2 produced are passed as they
// are. Children: exactly two LayerNodes. The two parameters (each at least
// 1) are carried for the model's owner.
class BranchSumNode : public LayerNode {
 public:
  BranchSumNode(ComputeBackend* context, std::int32_t first, std::int32_t second)
      : LayerNode(context), first_(first), second_(second) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(TensorList& output, TensorList& input) override;
  // Both branches take the frames; the output is as wide as branch 2's.
  int producedWidth(int width) const override;

  std::int32_t firstParameter() const { return first_; }
  std::int32_t secondParameter() const { return second_; }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  std::int32_t first_, second_;
  LayerNode* branch1_ = nullptr;
  LayerNode* branch2_ = nullptr;
  TensorList work_;
  OutputPool pool_;
  ShapeTally tally_;
};

}  // namespace morvanta
