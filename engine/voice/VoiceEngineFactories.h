#pragma once

namespace morvanta {

class NodeRegistry;

// Registers the voice engine's own node types: the analysis front, the
// concatenating conditioned layer, the plain auxiliary node, the tail node,
// the band merge and the two engine hosts. Part of
// registerSynthesisNodeFactories. Keys: NodeKeys.h.
void registerVoiceEngineNodeFactories(NodeRegistry& registry);

}  // namespace morvanta
