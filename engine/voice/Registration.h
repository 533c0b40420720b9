#pragma once

namespace morvanta {

class NodeRegistry;

// Registers every stream and synthesis node type of the voice engine (the
// stream nodes, the time-varying filter nodes and the types the synthesis
// stages add) on `registry`, beside the layer, core and operator types.
// Keys: NodeKeys.h.
void registerSynthesisNodeFactories(NodeRegistry& registry);

}  // namespace morvanta
