/*
 * Only construction and cloning are defined here; all other behaviour is inherited from GraphNode
 * unchanged.
 */
#include "engine/modules/EmptyNode.h"

namespace morvanta {

EmptyNode::EmptyNode(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> EmptyNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<EmptyNode>(cloneContext(targetStore)), targetStore);
}

}  // namespace morvanta
