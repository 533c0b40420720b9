#pragma once

#include <memory>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class LayerNode;

// Two layers applied side by side to the same frames: one feature head of
// the spectral pitch tracker. Children: exactly two LayerNodes.
class TensorPairNode : public GraphNode {
 public:
  explicit TensorPairNode(ComputeBackend* context) : GraphNode(context) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  LayerNode* first() const { return first_; }
  LayerNode* second() const { return second_; }

 private:
  LayerNode* first_ = nullptr;
  LayerNode* second_ = nullptr;
};

// Binds exactly two LayerNode children into `first` and `second`.
bool bindLayerPair(GraphNode& node, LayerNode*& first, LayerNode*& second);

}  // namespace morvanta
