#pragma once

// The model file is the engine's door for outside bytes (a download can
// replace it), so deserializeNodeGraph trusts nothing in it. It works in two
// passes. The first checks the whole container (ModelFileScanner.h: header,
// lengths, padding, the depth, node-count and size caps, trailing bytes) and
// that every key is registered, creating nothing. The second builds: for
// each record, in file order, it copies the params into an aligned word
// buffer, calls the key's factory, sets the node's name, builds and appends
// the children, then calls bindChildren once.
//
// Any failure answers null, fills the DeserializeError (code, byte offset,
// node path) and leaves the store as it was: the partial tree is destroyed
// and the store rolled back to its mark, which destroys the tensors adopted
// during the load and gives their ids out again. The registry's status word
// holds the code of the last build.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/modules/GraphNode.h"
#include "engine/ops/DeserializeError.h"

namespace morvanta {

class NodeRegistry;

std::unique_ptr<GraphNode> deserializeNodeGraph(NodeRegistry& registry, const std::uint8_t* bytes, std::size_t size,
                                                DeserializeError* error = nullptr);

// Nodes in a tree (the root included).
std::size_t countNodes(const GraphNode& root);

}  // namespace morvanta
