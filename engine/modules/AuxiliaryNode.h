#pragma once

#include "engine/modules/GraphNode.h"

namespace morvanta {

// Data carried in the model tree for a node that computes nothing (for
// example the glottal shape table of a voice). Owners find such a child by a
// type-tested downcast. It has no fields of its own and accepts any children;
// unlike the plain GraphNode it clones, so a tree holding one stays
// cloneable. Subclasses with data override clone.
class AuxiliaryNode : public GraphNode {
 public:
  explicit AuxiliaryNode(ComputeBackend* context);
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
};

}  // namespace morvanta
