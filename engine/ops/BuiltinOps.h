#pragma once

namespace morvanta {

class NodeRegistry;

// Registers the 21 operator node types (keys: NodeKeys.h), one registration
// per type in a fixed order; each factory captures the store's back end,
// which becomes the context of every node it makes. Called once per model
// load beside registerModuleNodeTypes and the stream registrations.
void registerBuiltinOps(NodeRegistry& registry);

}  // namespace morvanta
