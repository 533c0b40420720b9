#pragma once

// Model writer
// ------------
// Writes model files in exactly the form deserializeNodeGraph reads
// (engine/ops/MODEL_FORMAT.md), for the tools that make models: a tree of
// NodeSpecs {key, name, params, blob, children} becomes the file's bytes,
// and a file's bytes parse back into NodeSpecs under the deserializer's own
// structural checks and caps. Writing, parsing and writing again gives the
// same bytes. The typed builders (NodeBuilders.h) and weight records
// (WeightRecords.h) make the NodeSpecs of every registered node type.
//
// The writer checks only what the container needs (name length, depth,
// node count, size); whether a tree loads and binds is the deserializer's
// to say.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ops/DeserializeError.h"
#include "engine/ops/NodeTypeKey.h"

namespace morvanta {

struct NodeSpec {
  NodeTypeKey key;
  std::string name;
  std::vector<std::uint8_t> params;
  std::vector<std::uint8_t> blob;
  std::vector<NodeSpec> children;

  NodeSpec() = default;
  explicit NodeSpec(std::string_view keyName, std::vector<std::uint8_t> parameterBytes = {},
                    std::vector<NodeSpec> childSpecs = {});
  // Appends a child and returns *this, for chaining.
  NodeSpec& add(NodeSpec child);
  NodeSpec& named(std::string text);
  bool operator==(const NodeSpec&) const = default;
};

// The file's bytes. A name over 255 bytes, a tree deeper than the depth cap,
// more nodes than the node cap or a file over the size cap raise
// std::invalid_argument: the deserializer would refuse them.
std::vector<std::uint8_t> writeModelFile(const NodeSpec& root);

// The tree a file describes, or nullopt with `error` filled (any structural
// fault the deserializer reports; keys are not looked up).
std::optional<NodeSpec> parseModelFile(const std::uint8_t* bytes, std::size_t size, DeserializeError* error = nullptr);

// Little-endian parameter blocks.
class ParamWriter {
 public:
  ParamWriter& u32(std::uint32_t value);
  ParamWriter& i32(std::int32_t value);
  ParamWriter& f32(float value);
  ParamWriter& byte(std::uint8_t value);
  ParamWriter& raw(const void* data, std::size_t count);
  // A u32 length and the bytes.
  ParamWriter& text(std::string_view value);
  // A u32 count and each string as text().
  ParamWriter& strings(const std::vector<std::string>& values);

  std::vector<std::uint8_t>&& take() { return std::move(bytes_); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace morvanta
