#pragma once

// Shape-function nodes: fixed weighting curves evaluated at a phase, for the
// operator nodes that weight frames with them. They have no processing.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class ShapeFunctionNode : public GraphNode {
 public:
  using GraphNode::GraphNode;
  // Writes the curve's values at phase p into `values` (the caller sizes it,
  // normally to valueCount()).
  virtual void evaluate(std::vector<float>& values, float p) const = 0;
  virtual int valueCount() const = 0;
};

// values[i] = 0.5 + 0.5 cos(2 pi (p - (i - 1) / N)), N = values.size():
// a raised cosine that peaks at i = 1 for p = 0.
class CosineShapeNode : public ShapeFunctionNode {
 public:
  CosineShapeNode(ComputeBackend* context, int count);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void evaluate(std::vector<float>& values, float p) const override;
  int valueCount() const override { return count_; }

 private:
  int count_;
};

// p, 1 - p and 2 (p^2 + (1 - p)^2) - 1 (values must hold 3).
class LinearPairShapeNode : public ShapeFunctionNode {
 public:
  using ShapeFunctionNode::ShapeFunctionNode;
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void evaluate(std::vector<float>& values, float p) const override;
  int valueCount() const override { return 3; }
};

// Exactly 4 bytes: the value count (0 .. the width cap).
std::unique_ptr<GraphNode> makeCosineShapeNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t> blob);
// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeLinearPairShapeNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t> blob);

}  // namespace morvanta
