#pragma once

#include "engine/modules/GraphNode.h"

namespace morvanta {

// A node without members of its own that only owns an ordered list of
// children. Layers take one as a child and cast each entry to the type they
// expect, relying on model-file order. Accepts any children.
class GroupNode : public GraphNode {
 public:
  explicit GroupNode(ComputeBackend* context);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
};

}  // namespace morvanta
