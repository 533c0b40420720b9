/*
 * Turns the bytes of a weight record into checked descriptions: shapes, index arrays, scales and
 * the offsets where element data lies. The elements themselves stay in the caller's buffer. The
 * quantized parsers read their common head first and continue at its end, while one block-sparse
 * parser serves records that stand alone as well as records nested at an offset. The functions
 * share no state, and a failed check gives nullopt with nothing half-filled reaching the caller.
 */
#include "engine/modules/TensorRecords.h"

#include <cmath>
#include <cstring>

namespace morvanta {
namespace {

constexpr std::size_t kBlockSparseHead = 20;
constexpr std::size_t kQuantizedHead = 16;

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of `p`
// matters. The shifts are done unsigned because moving a high byte into the sign bit of an int
// could overflow. Bytes FF FF FF FF give -1. The caller must have checked that four bytes are
// there.
std::int32_t readInt32(const std::uint8_t* p) {
  const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return static_cast<std::int32_t>(v);
}

std::uint16_t readUint16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | static_cast<unsigned>(p[1]) << 8);
}

// Copies the bit pattern with memcpy, since reading an integer through a float pointer would break
// the aliasing rules.
float readFloat(const std::uint8_t* p) {
  const std::uint32_t bits = static_cast<std::uint32_t>(readInt32(p));
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool validDimension(std::int32_t v) { return v >= 1 && v <= kMaxRecordDimension; }

// Bytes per element; 0 marks an unknown code, which parseBlockSparseRecord refuses.
int elementSizeOf(int elementCode) {
  switch (elementCode) {
    case 0:
      return 4;
    case 8:
      return 1;
    case 16:
      return 2;
    default:
      return 0;
  }
}

// The record of `elementCode` that starts at `offset`, with its offsets made
// relative to the start of `bytes`.
std::optional<BlockSparseRecord> parseBlockSparseAt(const std::uint8_t* bytes, std::size_t length, std::size_t offset,
                                                    int elementCode) {
  // Without this test `length - offset` could wrap to a huge size. An offset equal to `length`
  // passes, and the inner parser then refuses the empty rest.
  if (offset > length) return std::nullopt;
  auto record = parseBlockSparseRecord(bytes + offset, length - offset, elementCode);
  if (!record) return std::nullopt;
  // The inner parser counted from its own start. For a record at offset 40, a dataOffset of 38
  // becomes 78, so callers can index the outer buffer directly.
  record->dataOffset += offset;
  record->end += offset;
  return record;
}

// A float extra record at `offset` whose shape must be rows x columns.
std::optional<BlockSparseRecord> parseExtraAt(const std::uint8_t* bytes, std::size_t length, std::size_t offset,
                                              int rows, int columns) {
  auto extra = parseBlockSparseAt(bytes, length, offset, 0);
  if (!extra || extra->pattern.rows() != rows || extra->pattern.columns() != columns) return std::nullopt;
  return extra;
}

}  // namespace

// Reads the record front to back, sizing each part from fields already checked. For a 4 x 4 float
// matrix in 2 x 2 blocks with 3 blocks, the indices take 6 bytes and the 3 row pointers 12, so the
// data starts at 20 + 6 + 12 = 38. Three blocks of 16 bytes add 48, and `end` is 86.
std::optional<BlockSparseRecord> parseBlockSparseRecord(const std::uint8_t* bytes, std::size_t length,
                                                        int elementCode) {
  const int elementSize = elementSizeOf(elementCode);
  if (elementSize == 0 || bytes == nullptr || length < kBlockSparseHead) return std::nullopt;
  const std::int32_t rows = readInt32(bytes), columns = readInt32(bytes + 4);
  const std::int32_t blockRows = readInt32(bytes + 8), blockColumns = readInt32(bytes + 12);
  const std::int32_t blockCount = readInt32(bytes + 16);
  if (!validDimension(rows) || !validDimension(columns) || !validDimension(blockRows) ||
      !validDimension(blockColumns) || blockCount < 0)
    return std::nullopt;
  if (rows % blockRows != 0 || columns % blockColumns != 0) return std::nullopt;
  const std::int32_t gridRows = rows / blockRows, gridColumns = columns / blockColumns;

  // Each part must fit in what is left; no sum or product can overflow
  // because every factor is checked against the record length first.
  const auto count = static_cast<std::uint64_t>(blockCount);
  const std::uint64_t indexBytes = 2 * count;
  const std::uint64_t pointerBytes = 4 * (static_cast<std::uint64_t>(gridRows) + 1);
  // The head check above guarantees at least 20 bytes, so this subtraction cannot wrap.
  if (length - kBlockSparseHead < indexBytes + pointerBytes) return std::nullopt;
  const std::uint64_t dataOffset = kBlockSparseHead + indexBytes + pointerBytes;
  const std::uint64_t blockBytes =
      static_cast<std::uint64_t>(blockRows) * static_cast<std::uint64_t>(blockColumns) * elementSize;
  const std::uint64_t room = length - dataOffset;
  // Dividing the room rather than multiplying the sizes keeps the test free of overflow, and the
  // count test avoids a division by zero. Once it passes, blockBytes * count is at most `room`.
  if (count > 0 && blockBytes > room / count) return std::nullopt;
  const std::uint64_t dataBytes = blockBytes * count;

  BlockSparseRecord record;
  record.elementCode = elementCode;
  BlockSparsePattern& pattern = record.pattern;
  pattern.gridRows = gridRows;
  pattern.gridColumns = gridColumns;
  pattern.blockRows = blockRows;
  pattern.blockColumns = blockColumns;
  // Allocated only after the sizes were compared with the record length, so a short record with a
  // huge count cannot cause a large allocation.
  pattern.columnIndices.resize(count);
  for (std::uint64_t j = 0; j < count; ++j) {
    const std::uint16_t index = readUint16(bytes + kBlockSparseHead + 2 * j);
    if (index >= gridColumns) return std::nullopt;
    pattern.columnIndices[j] = index;
  }
  pattern.rowPointers.resize(static_cast<std::size_t>(gridRows) + 1);
  const std::uint8_t* pointers = bytes + kBlockSparseHead + indexBytes;
  for (std::int32_t i = 0; i <= gridRows; ++i) {
    const std::int32_t p = readInt32(pointers + 4 * static_cast<std::size_t>(i));
    // Starting at 0 and never decreasing also rules out negative pointers. Together with the final
    // comparison to blockCount, it keeps each grid row's range inside columnIndices. Pointers 0,
    // 2, 3 give row 0 blocks 0 and 1, and row 1 block 2; an equal pair means an empty row.
    if ((i == 0 && p != 0) || (i > 0 && p < pattern.rowPointers[static_cast<std::size_t>(i) - 1])) return std::nullopt;
    pattern.rowPointers[static_cast<std::size_t>(i)] = p;
  }
  if (pattern.rowPointers.back() != blockCount) return std::nullopt;
  if (elementCode == 0) {
    for (std::uint64_t at = 0; at < dataBytes; at += 4)
      if (!std::isfinite(readFloat(bytes + dataOffset + at))) return std::nullopt;
  }
  record.dataOffset = dataOffset;
  record.dataBytes = dataBytes;
  record.end = dataOffset + dataBytes;
  return record;
}

// Needs a record of element code 0 and the same `bytes` that its dataOffset counts from; for an
// extra record that is the start of the enclosing record. Values are read bytewise because the
// data may begin at an unaligned offset such as 38.
std::vector<float> recordFloats(const std::uint8_t* bytes, const BlockSparseRecord& record) {
  std::vector<float> values(record.dataBytes / 4);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = readFloat(bytes + record.dataOffset + 4 * i);
  return values;
}

std::optional<QuantizedHead> parseQuantizedHead(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr || length < kQuantizedHead) return std::nullopt;
  QuantizedHead head;
  head.elementCode = readInt32(bytes);
  head.option = readInt32(bytes + 4);
  head.hasExtra = readInt32(bytes + 8) != 0;
  const std::int32_t scaleCount = readInt32(bytes + 12);
  if (head.elementCode != 8 && head.elementCode != 16) return std::nullopt;
  if (head.option < -15 || head.option > 15) return std::nullopt;
  // Bounds the count by the bytes left before anything is allocated: a length of 28 leaves 12
  // bytes, so at most 3 scales. Testing for less than 1 first keeps a negative count out of the
  // unsigned cast.
  if (scaleCount < 1 || static_cast<std::uint64_t>(scaleCount) > (length - kQuantizedHead) / 4) return std::nullopt;
  head.scales.resize(static_cast<std::size_t>(scaleCount));
  for (std::int32_t i = 0; i < scaleCount; ++i) {
    const float scale = readFloat(bytes + kQuantizedHead + 4 * static_cast<std::size_t>(i));
    // A finite scale can still overflow once the exponent is applied. With option -15 it is
    // multiplied by 32768, so 1e35 would exceed the float range and is refused.
    if (!std::isfinite(scale) || !std::isfinite(std::ldexp(scale, -head.option))) return std::nullopt;
    head.scales[static_cast<std::size_t>(i)] = scale;
  }
  head.end = kQuantizedHead + 4 * static_cast<std::size_t>(scaleCount);
  return head;
}

std::optional<QuantizedDenseRecord> parseQuantizedDenseRecord(const std::uint8_t* bytes, std::size_t length) {
  auto head = parseQuantizedHead(bytes, length);
  if (!head || length - head->end < 8) return std::nullopt;
  QuantizedDenseRecord record;
  record.outputs = readInt32(bytes + head->end);
  record.inputs = readInt32(bytes + head->end + 4);
  if (!validDimension(record.outputs) || !validDimension(record.inputs)) return std::nullopt;
  if (static_cast<std::size_t>(record.outputs) != head->scales.size()) return std::nullopt;
  record.codesOffset = head->end + 8;
  // Multiplied as size_t because two dimensions of 65535 with 2-byte codes come to about 8.6
  // billion, more than an int holds.
  record.codesBytes = static_cast<std::size_t>(record.outputs) * static_cast<std::size_t>(record.inputs) *
                      static_cast<std::size_t>(head->elementCode / 8);
  if (record.codesBytes > length - record.codesOffset) return std::nullopt;
  if (head->hasExtra) {
    record.extra = parseExtraAt(bytes, length, record.codesOffset + record.codesBytes, record.outputs, record.inputs);
    if (!record.extra) return std::nullopt;
  }
  // The head is moved out last, since its scales, element code and extra flag are still read
  // above.
  record.head = std::move(*head);
  return record;
}

std::optional<QuantizedBlockSparseRecord> parseQuantizedBlockSparseRecord(const std::uint8_t* bytes,
                                                                          std::size_t length) {
  auto head = parseQuantizedHead(bytes, length);
  if (!head) return std::nullopt;
  auto codes = parseBlockSparseAt(bytes, length, head->end, head->elementCode);
  if (!codes || static_cast<std::size_t>(codes->pattern.rows()) != head->scales.size()) return std::nullopt;
  QuantizedBlockSparseRecord record;
  if (head->hasExtra) {
    // codes->end already counts from the start of the whole record, so the extra record is looked
    // for directly behind the code data.
    record.extra = parseExtraAt(bytes, length, codes->end, codes->pattern.rows(), codes->pattern.columns());
    if (!record.extra) return std::nullopt;
  }
  record.head = std::move(*head);
  record.codes = std::move(*codes);
  return record;
}

}  // namespace morvanta
