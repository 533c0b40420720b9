/*
 * Maps node type keys to the factories that build their nodes. Registration goes through a free
 * function that ends the process on a malformed or repeated key; a loader then looks a key up and
 * invokes the factory it gets. The registry only points at its store, which must outlive it.
 */
#include "engine/ops/NodeRegistry.h"

#include <string>

#include "engine/modules/ParameterStore.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

NodeRegistry::NodeRegistry(ParameterStore& store) : store_(&store) {}

NodeRegistry::~NodeRegistry() = default;

ComputeBackend* NodeRegistry::backend() const { return store_->backend(); }

const NodeFactory* NodeRegistry::find(const NodeTypeKey& key) const {
  const auto it = factories_.find(key);
  return it == factories_.end() ? nullptr : &it->second;
}

std::vector<NodeTypeKey> NodeRegistry::keys() const {
  std::vector<NodeTypeKey> out;
  out.reserve(factories_.size());
  for (const auto& entry : factories_) out.push_back(entry.first);
  return out;
}

void registerNodeFactory(NodeRegistry& registry, const NodeTypeKey& key, NodeFactory factory) {
  if (!key.isWellFormed()) {
    const std::string message = "node type key is not well formed: \"" + key.text() + "\"";
    ENGINE_CHECK(false, message.c_str());
  }
  // emplace leaves an existing entry in place, so its flag is what reveals a second registration.
  const bool inserted = registry.factories_.emplace(key, std::move(factory)).second;
  if (!inserted) {
    const std::string message = "node type key registered twice: \"" + key.text() + "\"";
    ENGINE_CHECK(false, message.c_str());
  }
}

NodeFactory contextFactory(const NodeRegistry& registry, ContextNodeFactory make) {
  // The back end is fetched now and captured by pointer, so the factory stays usable after the
  // registry is gone.
  ComputeBackend* context = registry.backend();
  return [context, make](const std::uint32_t* words, int length, std::vector<std::uint8_t> blob) {
    return make(context, words, length, std::move(blob));
  };
}

std::unique_ptr<GraphNode> invokeNodeFactory(const NodeFactory& factory, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>&& blob) {
  return factory(words, length, std::move(blob));
}

}  // namespace morvanta
