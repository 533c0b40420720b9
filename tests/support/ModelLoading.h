#pragma once

// Loads NodeSpecs the way a model file is loaded: written to bytes, then
// deserialized through a registry with every layer and core factory, into
// one store that lives as long as this object.

#include <memory>
#include <vector>

#include "engine/modelwriter/ModelWriter.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta::test {

class ModelLoader {
 public:
  // On `backend`, or on a portable back end of its own.
  explicit ModelLoader(ComputeBackend* backend = nullptr)
      : own_(backend == nullptr ? std::make_unique<PortableBackend>() : nullptr),
        store_(backend != nullptr ? backend : own_.get()),
        registry_(store_) {
    registerModuleNodeTypes(registry_);
  }

  std::unique_ptr<GraphNode> loadBytes(const std::vector<std::uint8_t>& bytes, DeserializeError* error = nullptr) {
    return deserializeNodeGraph(registry_, bytes.data(), bytes.size(), error);
  }
  std::unique_ptr<GraphNode> load(const NodeSpec& spec, DeserializeError* error = nullptr) {
    return loadBytes(writeModelFile(spec), error);
  }
  // The loaded root as a T (null when the load failed or it is another class).
  template <typename T>
  std::unique_ptr<T> loadAs(const NodeSpec& spec) {
    std::unique_ptr<GraphNode> node = load(spec);
    auto* typed = dynamic_cast<T*>(node.get());
    if (typed == nullptr) return nullptr;
    node.release();
    return std::unique_ptr<T>(typed);
  }

  ComputeBackend* backend() const { return store_.backend(); }
  ParameterStore& store() { return store_; }
  NodeRegistry& registry() { return registry_; }

 private:
  std::unique_ptr<PortableBackend> own_;
  ParameterStore store_;
  NodeRegistry registry_;
};

}  // namespace morvanta::test
