#pragma once

// Node registry
// -------------
// Every node type a model file may name contributes one NodeFactory,
// registered under its NodeTypeKey (all our keys are in NodeKeys.h). A
// registry is made for one ParameterStore, filled by the registration
// routines (registerLayerOps, registerCoreNodeFactories, and the operator
// and stream registrations that build on them), used by one
// deserializeNodeGraph and then destroyed: the tree it builds keeps the back
// end and the store's tensors but never the registry.
//
// Factory convention: a factory is called with the node's parameter block
// (little-endian 32-bit words, 4-byte aligned), the block's length in bytes
// and the node's blob, moved in. It checks the length, then the values, and
// answers a new node without children, or null to reject the block. It
// releases the blob whether it builds or not and reports nothing else; only
// memory exhaustion propagates. A factory that creates tensors in the store
// checks everything first, so a rejection leaves the store as it was.
//
// The registry has no lock: one thread loads a model, and factories are never
// called concurrently.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/ops/NodeTypeKey.h"

namespace morvanta {

class ComputeBackend;
class ParameterStore;

using NodeFactory =
    std::function<std::unique_ptr<GraphNode>(const std::uint32_t* words, int length, std::vector<std::uint8_t> blob)>;

// The free factory form of the layer sources: the context is the back end
// the registration captures.
using ContextNodeFactory = std::unique_ptr<GraphNode> (*)(ComputeBackend* context, const std::uint32_t* words,
                                                          int length, std::vector<std::uint8_t> blob);

class NodeRegistry {
 public:
  explicit NodeRegistry(ParameterStore& store);
  NodeRegistry(const NodeRegistry&) = delete;
  NodeRegistry& operator=(const NodeRegistry&) = delete;
  virtual ~NodeRegistry();

  ParameterStore& store() const { return *store_; }
  // The store's back end: the context of every node the factories make.
  ComputeBackend* backend() const;

  // The factory registered under `key`, or null.
  const NodeFactory* find(const NodeTypeKey& key) const;
  std::size_t size() const { return factories_.size(); }
  // Every registered key, in no particular order.
  std::vector<NodeTypeKey> keys() const;

  // Set by deserializeNodeGraph: kBuilding while it builds, then the
  // DeserializeErrorCode of the build (0 for success).
  std::int32_t status() const { return status_; }
  void setStatus(std::int32_t status) { status_ = status; }
  static constexpr std::int32_t kBuilding = -1;

 private:
  friend void registerNodeFactory(NodeRegistry& registry, const NodeTypeKey& key, NodeFactory factory);

  std::int32_t status_ = 0;
  ParameterStore* store_;
  std::unordered_map<NodeTypeKey, NodeFactory, NodeTypeKeyHash> factories_;
};

// Adds `factory` under `key`. Registering a key twice, or a key that is not
// well formed, is a programming error: the process ends with the key in the
// message.
void registerNodeFactory(NodeRegistry& registry, const NodeTypeKey& key, NodeFactory factory);
inline void registerNodeFactory(NodeRegistry& registry, std::string_view keyName, NodeFactory factory) {
  registerNodeFactory(registry, NodeTypeKey(keyName), std::move(factory));
}

// A NodeFactory that calls `make` with the registry's back end as context.
NodeFactory contextFactory(const NodeRegistry& registry, ContextNodeFactory make);

// Calls `factory` with the words and the length, moving the blob in (the
// caller's vector is left empty). An empty factory raises
// std::bad_function_call.
std::unique_ptr<GraphNode> invokeNodeFactory(const NodeFactory& factory, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>&& blob);

}  // namespace morvanta
