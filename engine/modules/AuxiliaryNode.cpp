/*
 * Builds and clones a tree node that does no computing, so trees that contain one remain
 * cloneable.
 */
#include "engine/modules/AuxiliaryNode.h"

namespace morvanta {

AuxiliaryNode::AuxiliaryNode(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> AuxiliaryNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<AuxiliaryNode>(cloneContext(targetStore)), targetStore);
}

}  // namespace morvanta
