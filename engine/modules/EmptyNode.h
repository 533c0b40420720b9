#pragma once

#include "engine/modules/GraphNode.h"

namespace morvanta {

// Stands for an absent optional child (for example a missing bias vector):
// nodes that accept it in that position keep no tensor for it. Behaves like
// GroupNode otherwise.
class EmptyNode : public GraphNode {
 public:
  explicit EmptyNode(ComputeBackend* context);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
};

}  // namespace morvanta
