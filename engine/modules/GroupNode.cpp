/*
 * Clones a plain container node; binding and reset are the GraphNode defaults, so any children are
 * accepted.
 */
#include "engine/modules/GroupNode.h"

namespace morvanta {

GroupNode::GroupNode(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> GroupNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GroupNode>(cloneContext(targetStore)), targetStore);
}

}  // namespace morvanta
