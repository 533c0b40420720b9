#include "engine/ops/ModelFileScanner.h"

#include <cstring>

#include "engine/ops/ModelFormat.h"

namespace morvanta {
namespace {

using Code = DeserializeErrorCode;

bool fail(DeserializeError& error, Code code, std::uint64_t offset) {
  error.code = code;
  error.offset = offset;
  return false;
}

// Reads a u32 at `at` into `value` when 4 bytes remain.
bool readWord(const std::uint8_t* bytes, std::uint64_t size, std::uint64_t at, std::uint32_t& value,
              DeserializeError& error) {
  if (at > size || size - at < 4) return fail(error, Code::kTruncated, at);
  value = readLittleEndian32(bytes + at);
  return true;
}

// A length word at `at` followed by that many bytes and their padding; on
// success `at` moves past the padding and `data` points at the bytes.
bool readSized(const std::uint8_t* bytes, std::uint64_t size, std::uint64_t& at, std::uint32_t limit,
               std::uint32_t& length, const std::uint8_t*& data, DeserializeError& error) {
  if (!readWord(bytes, size, at, length, error)) return false;
  if (length > limit) return fail(error, Code::kNameTooLong, at);
  const std::uint64_t start = at + 4;
  const std::uint64_t span = modelformat::padded(length);
  if (span > size - start) return fail(error, Code::kLengthPastEnd, at);
  for (std::uint64_t i = start + length; i < start + span; ++i)
    if (bytes[i] != 0) return fail(error, Code::kNonzeroPadding, i);
  data = bytes + start;
  at = start + span;
  return true;
}

}  // namespace

std::uint32_t readLittleEndian32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool checkModelHeader(const std::uint8_t* bytes, std::uint64_t size, DeserializeError& error) {
  if (size > modelformat::kMaxFileBytes) return fail(error, Code::kFileTooLarge, 0);
  if (size < sizeof modelformat::kMagic) return fail(error, Code::kTruncated, 0);
  if (std::memcmp(bytes, modelformat::kMagic, sizeof modelformat::kMagic) != 0) return fail(error, Code::kBadMagic, 0);
  if (size < modelformat::kHeaderBytes) return fail(error, Code::kTruncated, 8);
  if (readLittleEndian32(bytes + 8) != modelformat::kVersion) return fail(error, Code::kUnsupportedVersion, 8);
  if (readLittleEndian32(bytes + 12) != 0) return fail(error, Code::kReservedNotZero, 12);
  return true;
}

bool readNodeRecord(const std::uint8_t* bytes, std::uint64_t size, std::uint64_t offset, NodeRecordView& record,
                    DeserializeError& error) {
  if (offset > size || size - offset < modelformat::kKeyBytes) return fail(error, Code::kTruncated, offset);
  record = NodeRecordView{};
  record.offset = offset;
  record.key = NodeTypeKey::fromBytes(bytes + offset);
  std::uint64_t at = offset + modelformat::kKeyBytes;
  constexpr std::uint32_t kAny = 0xffffffffu;
  if (!readSized(bytes, size, at, modelformat::kMaxNameLength, record.nameLength, record.name, error)) return false;
  if (!readSized(bytes, size, at, kAny, record.paramLength, record.params, error)) return false;
  if (!readSized(bytes, size, at, kAny, record.blobLength, record.blob, error)) return false;
  if (!readWord(bytes, size, at, record.childCount, error)) return false;
  record.childrenOffset = at + 4;
  // Each child needs at least a minimal record: this bounds anything a
  // reader reserves from the count.
  if (record.childCount > (size - record.childrenOffset) / modelformat::kMinRecordBytes)
    return fail(error, Code::kChildCountTooLarge, at);
  return true;
}

std::string formatNodePath(const std::vector<std::uint32_t>& indices, const NodeTypeKey* key) {
  std::string path = "root";
  for (std::uint32_t i : indices) {
    path += '/';
    path += std::to_string(i);
  }
  if (key != nullptr) {
    path += " (";
    path += key->text();
    path += ')';
  }
  return path;
}

bool scanModelFile(const std::uint8_t* bytes, std::uint64_t size, const RecordVisitor& visit, DeserializeError& error,
                   std::uint64_t* nodeCount) {
  error = DeserializeError{};
  if (!checkModelHeader(bytes, size, error)) return false;

  // Children still to read at each open level, and the path to the record
  // being read. The depth cap bounds both.
  std::vector<std::uint32_t> remaining;
  std::vector<std::uint32_t> path;
  std::uint64_t offset = modelformat::kHeaderBytes;
  std::uint64_t nodes = 0;
  NodeRecordView record;
  for (;;) {
    const int depth = static_cast<int>(remaining.size()) + 1;
    if (depth > modelformat::kMaxDepth) {
      error.code = Code::kTooDeep;
      error.offset = offset;
      error.path = formatNodePath(path, nullptr);
      return false;
    }
    if (++nodes > modelformat::kMaxNodes) {
      error.code = Code::kTooManyNodes;
      error.offset = offset;
      error.path = formatNodePath(path, nullptr);
      return false;
    }
    if (!readNodeRecord(bytes, size, offset, record, error)) {
      const bool keyRead = size - offset >= modelformat::kKeyBytes;
      error.path = formatNodePath(path, keyRead ? &record.key : nullptr);
      return false;
    }
    if (visit) {
      const Code code = visit(record, depth);
      if (code != Code::kNone) {
        error.code = code;
        error.offset = offset;
        error.path = formatNodePath(path, &record.key);
        return false;
      }
    }
    offset = record.childrenOffset;
    if (record.childCount > 0) {
      remaining.push_back(record.childCount);
      path.push_back(0);
      continue;
    }
    // Close every level whose last child this was.
    while (!remaining.empty() && --remaining.back() == 0) {
      remaining.pop_back();
      path.pop_back();
    }
    if (remaining.empty()) break;
    ++path.back();
  }
  if (offset != size) {
    error.code = Code::kTrailingBytes;
    error.offset = offset;
    return false;
  }
  if (nodeCount != nullptr) *nodeCount = nodes;
  return true;
}

}  // namespace morvanta
