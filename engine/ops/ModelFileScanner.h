#pragma once

// Structural reading of a model file, shared by the deserializer and the
// model writer's parser. Nothing here allocates from a count in the file:
// every length is compared with the bytes that remain, in 64-bit arithmetic,
// before anything is read or reserved.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ops/DeserializeError.h"
#include "engine/ops/NodeTypeKey.h"

namespace morvanta {

// One node record, pointing into the file's bytes.
struct NodeRecordView {
  std::uint64_t offset = 0;  // where the record (its key) starts
  NodeTypeKey key;
  const std::uint8_t* name = nullptr;
  std::uint32_t nameLength = 0;
  const std::uint8_t* params = nullptr;
  std::uint32_t paramLength = 0;
  const std::uint8_t* blob = nullptr;
  std::uint32_t blobLength = 0;
  std::uint32_t childCount = 0;
  std::uint64_t childrenOffset = 0;  // just past childCount: the first child
};

std::uint32_t readLittleEndian32(const std::uint8_t* bytes);

// Checks the 16-byte header of a file of `size` bytes (and the size cap).
bool checkModelHeader(const std::uint8_t* bytes, std::uint64_t size, DeserializeError& error);

// Reads the record at `offset`: lengths within the bytes left, the name at
// most 255 bytes, zero padding, and childCount at most the bytes left / 112.
// On failure sets error's code and offset (not its path).
bool readNodeRecord(const std::uint8_t* bytes, std::uint64_t size, std::uint64_t offset, NodeRecordView& record,
                    DeserializeError& error);

// "root/2/0 (LinearNode)" for the child indices from the root; without a
// key, just the indices.
std::string formatNodePath(const std::vector<std::uint32_t>& indices, const NodeTypeKey* key);

// Called for every record in file order (a parent before its children) with
// its level (the root is 1); any code but kNone stops the scan with that
// error at the record.
using RecordVisitor = std::function<DeserializeErrorCode(const NodeRecordView& record, int depth)>;

// Checks the whole container: header, every record, the depth and node-count
// caps and the end of the file right after the root record. Creates
// nothing. On failure fills `error` (with the node path) and answers false.
bool scanModelFile(const std::uint8_t* bytes, std::uint64_t size, const RecordVisitor& visit, DeserializeError& error,
                   std::uint64_t* nodeCount = nullptr);

}  // namespace morvanta
