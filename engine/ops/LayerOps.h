#pragma once

namespace morvanta {

class NodeRegistry;

// Registers the layer and module types of the engine's module library:
// feature normalizers, the input map and shape functions, string tables,
// sampling heads, the gated, multi-scale and recurrent composites and their
// modules, the decoders, the frame and sample filters and the model root
// modules; then calls registerExtraNodeFactory. Keys: NodeKeys.h.
void registerLayerOps(NodeRegistry& registry);

// Registers the short-time Fourier analysis layer (StftNode).
void registerExtraNodeFactory(NodeRegistry& registry);

// Every node type of the module library: registerLayerOps, then
// registerCoreNodeFactories. The operator, stream and synthesis types are
// registered beside these on the same registry.
void registerModuleNodeTypes(NodeRegistry& registry);

}  // namespace morvanta
