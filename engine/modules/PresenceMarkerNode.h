#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

// A member-less child whose presence its parent tests. Accepts any children.
class PresenceMarkerNode : public GraphNode {
 public:
  explicit PresenceMarkerNode(ComputeBackend* context);
  // A marker on the target's back end, so that trees holding one can be cloned.
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makePresenceMarkerNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> blob);

}  // namespace morvanta
