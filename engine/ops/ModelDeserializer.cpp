#include "engine/ops/ModelDeserializer.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/modules/ParameterStore.h"
#include "engine/ops/ModelFileScanner.h"
#include "engine/ops/ModelFormat.h"
#include "engine/ops/NodeRegistry.h"

namespace morvanta {
namespace {

using Code = DeserializeErrorCode;

// The second pass: every record is known to be well formed and registered.
class TreeBuilder {
 public:
  TreeBuilder(NodeRegistry& registry, const std::uint8_t* bytes, std::uint64_t size, DeserializeError& error)
      : registry_(registry), bytes_(bytes), size_(size), error_(error) {}

  std::unique_ptr<GraphNode> build(std::uint64_t& offset) {
    NodeRecordView record;
    if (!readNodeRecord(bytes_, size_, offset, record, error_)) {
      error_.path = formatNodePath(path_, nullptr);
      return nullptr;
    }
    const NodeFactory* factory = registry_.find(record.key);
    if (factory == nullptr) return failAt(Code::kUnknownKey, record);

    // At least one word, so the factory always gets a valid pointer.
    words_.assign(modelformat::padded(record.paramLength) / 4 + 1, 0u);
    if (record.paramLength > 0) std::memcpy(words_.data(), record.params, record.paramLength);
    std::vector<std::uint8_t> blob(record.blob, record.blob + record.blobLength);
    std::unique_ptr<GraphNode> node =
        invokeNodeFactory(*factory, words_.data(), static_cast<int>(record.paramLength), std::move(blob));
    if (!node) return failAt(Code::kFactoryRejected, record);
    node->name.assign(reinterpret_cast<const char*>(record.name), record.nameLength);

    offset = record.childrenOffset;
    node->children.reserve(record.childCount);
    path_.push_back(0);
    for (std::uint32_t i = 0; i < record.childCount; ++i) {
      path_.back() = i;
      std::unique_ptr<GraphNode> child = build(offset);
      if (!child) return nullptr;
      node->children.push_back(std::move(child));
    }
    path_.pop_back();
    if (!node->bindChildren()) return failAt(Code::kBindFailed, record);
    return node;
  }

 private:
  std::unique_ptr<GraphNode> failAt(Code code, const NodeRecordView& record) {
    error_.code = code;
    error_.offset = record.offset;
    error_.path = formatNodePath(path_, &record.key);
    return nullptr;
  }

  NodeRegistry& registry_;
  const std::uint8_t* bytes_;
  std::uint64_t size_;
  DeserializeError& error_;
  std::vector<std::uint32_t> path_;
  std::vector<std::uint32_t> words_;
};

}  // namespace

std::unique_ptr<GraphNode> deserializeNodeGraph(NodeRegistry& registry, const std::uint8_t* bytes, std::size_t size,
                                                DeserializeError* errorOut) {
  DeserializeError error;
  registry.setStatus(NodeRegistry::kBuilding);
  if (bytes == nullptr) size = 0;

  const auto registered = [&registry](const NodeRecordView& record, int) {
    return registry.find(record.key) != nullptr ? Code::kNone : Code::kUnknownKey;
  };
  std::unique_ptr<GraphNode> root;
  if (scanModelFile(bytes, size, registered, error)) {
    ParameterStore& store = registry.store();
    const std::int64_t mark = store.mark();
    try {
      std::uint64_t offset = modelformat::kHeaderBytes;
      root = TreeBuilder(registry, bytes, size, error).build(offset);
    } catch (const std::bad_alloc&) {
      root.reset();
      error = DeserializeError{Code::kOutOfMemory, 0, {}};
    } catch (...) {
      // A programming error (an empty registered factory): the status stays
      // kBuilding, the store is restored, the exception goes on.
      store.rollbackTo(mark);
      throw;
    }
    if (!root) store.rollbackTo(mark);
  }
  registry.setStatus(static_cast<std::int32_t>(error.code));
  if (errorOut != nullptr) *errorOut = error;
  return root;
}

std::size_t countNodes(const GraphNode& root) {
  std::size_t count = 1;
  for (const auto& child : root.children)
    if (child) count += countNodes(*child);
  return count;
}

}  // namespace morvanta
