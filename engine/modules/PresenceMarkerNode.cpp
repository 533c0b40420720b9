/*
 * Makes and clones a node that adds no state of its own, so a clone needs only the context for the
 * target store before finishClone completes it.
 */
#include "engine/modules/PresenceMarkerNode.h"

namespace morvanta {

PresenceMarkerNode::PresenceMarkerNode(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> PresenceMarkerNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<PresenceMarkerNode>(cloneContext(targetStore)), targetStore);
}

std::unique_ptr<GraphNode> makePresenceMarkerNode(ComputeBackend* context, const std::uint32_t*, int,
                                                  std::vector<std::uint8_t>) {
  return std::make_unique<PresenceMarkerNode>(context);
}

}  // namespace morvanta
