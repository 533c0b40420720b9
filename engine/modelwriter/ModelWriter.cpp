/*
 * Flattens a NodeSpec tree into a byte vector, parent before children, and rebuilds a tree from
 * such bytes. Writing recurses through one output vector and one shared node counter, and refuses
 * a tree by throwing. Parsing hands a callback to the scanner and reports failure through an error
 * value instead. Parameter blocks are packed separately and enter a node as plain bytes.
 */
#include "engine/modelwriter/ModelWriter.h"

#include <cstring>
#include <stdexcept>

#include "engine/ops/ModelFileScanner.h"
#include "engine/ops/ModelFormat.h"

namespace morvanta {
namespace {

// Shifting, rather than copying memory, fixes the byte order on any host: 0x01020304 goes out as
// 04 03 02 01.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length word holds the unpadded count, so a reader can tell the data from the zero fill after
// it.
void putPadded(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t count) {
  put32(out, static_cast<std::uint32_t>(count));
  out.insert(out.end(), data, data + count);
  out.resize(out.size() + (modelformat::padded(count) - count), 0);
}

// depth is 1 at the root, while nodes runs over the whole tree by reference. The size test follows
// the children, so the root's own test, the last to run, sees the complete file.
void writeRecord(std::vector<std::uint8_t>& out, const NodeSpec& node, int depth, std::uint64_t& nodes) {
  if (depth > modelformat::kMaxDepth) throw std::invalid_argument("model tree deeper than the depth cap");
  if (++nodes > modelformat::kMaxNodes) throw std::invalid_argument("model tree has more nodes than the cap");
  if (node.name.size() > modelformat::kMaxNameLength)
    throw std::invalid_argument("node name longer than 255 bytes: " + node.name.substr(0, 32) + "...");
  const auto& key = node.key.bytes();
  out.insert(out.end(), key.begin(), key.end());
  putPadded(out, reinterpret_cast<const std::uint8_t*>(node.name.data()), node.name.size());
  putPadded(out, node.params.data(), node.params.size());
  putPadded(out, node.blob.data(), node.blob.size());
  put32(out, static_cast<std::uint32_t>(node.children.size()));
  for (const NodeSpec& child : node.children) writeRecord(out, child, depth + 1, nodes);
  if (out.size() > modelformat::kMaxFileBytes) throw std::invalid_argument("model file larger than the size cap");
}

}  // namespace

NodeSpec::NodeSpec(std::string_view keyName, std::vector<std::uint8_t> parameterBytes, std::vector<NodeSpec> childSpecs)
    : key(keyName), params(std::move(parameterBytes)), children(std::move(childSpecs)) {}

NodeSpec& NodeSpec::add(NodeSpec child) {
  children.push_back(std::move(child));
  return *this;
}

NodeSpec& NodeSpec::named(std::string text) {
  name = std::move(text);
  return *this;
}

std::vector<std::uint8_t> writeModelFile(const NodeSpec& root) {
  std::vector<std::uint8_t> out(modelformat::kMagic, modelformat::kMagic + sizeof modelformat::kMagic);
  put32(out, modelformat::kVersion);
  put32(out, 0);
  std::uint64_t nodes = 0;
  writeRecord(out, root, 1, nodes);
  return out;
}

std::optional<NodeSpec> parseModelFile(const std::uint8_t* bytes, std::size_t size, DeserializeError* errorOut) {
  // Records come parent first; path[d] is the node being filled at level d + 1.
  NodeSpec root;
  std::vector<NodeSpec*> path;
  const auto collect = [&](const NodeRecordView& record, int depth) {
    NodeSpec* node = &root;
    if (depth > 1) {
      NodeSpec& parent = *path[static_cast<std::size_t>(depth) - 2];
      parent.children.emplace_back();
      node = &parent.children.back();
    }
    // Drops pointers into a finished subtree before the new node takes its slot: going from depth
    // 4 back to 2 leaves path[0], the root, and path[1], the new node.
    path.resize(static_cast<std::size_t>(depth));
    path.back() = node;
    node->key = record.key;
    node->name.assign(reinterpret_cast<const char*>(record.name), record.nameLength);
    node->params.assign(record.params, record.params + record.paramLength);
    node->blob.assign(record.blob, record.blob + record.blobLength);
    node->children.reserve(record.childCount);
    return DeserializeErrorCode::kNone;
  };
  DeserializeError error;
  const bool ok = scanModelFile(bytes, bytes == nullptr ? 0 : size, collect, error);
  // Copied on success as well, so an old error in the caller's variable does not survive.
  if (errorOut != nullptr) *errorOut = error;
  if (!ok) return std::nullopt;
  return root;
}

ParamWriter& ParamWriter::u32(std::uint32_t value) {
  put32(bytes_, value);
  return *this;
}

ParamWriter& ParamWriter::i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }

// Takes the bit pattern, so 1.0f is 0x3F800000 and leaves as 00 00 80 3F.
ParamWriter& ParamWriter::f32(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return u32(bits);
}

ParamWriter& ParamWriter::byte(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

ParamWriter& ParamWriter::raw(const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + count);
  return *this;
}

// No padding here, unlike putPadded: the next value starts right after the last character.
ParamWriter& ParamWriter::text(std::string_view value) {
  u32(static_cast<std::uint32_t>(value.size()));
  return raw(value.data(), value.size());
}

ParamWriter& ParamWriter::strings(const std::vector<std::string>& values) {
  u32(static_cast<std::uint32_t>(values.size()));
  for (const std::string& s : values) text(s);
  return *this;
}

}  // namespace morvanta
