#pragma once

// Tensor records
// --------------
// Weight matrices reach the engine as binary records inside the model file
// (little-endian integers, offsets from the start of the record). The
// parsers here meet outside input and feed allocations and generated code,
// so every length and offset is computed in 64-bit arithmetic with overflow
// checked, and a record is accepted only when all of these hold:
//
// Block-sparse record (element code 0: 4-byte floats, 8: bytes, 16: 16-bit):
//   0 rows, 4 columns, 8 blockRows, 12 blockColumns, 16 blockCount (int32);
//   20: blockCount uint16 block-column indices; then rows / blockRows + 1
//   int32 row pointers; then blockCount x blockRows x blockColumns elements
//   (block after block, blockColumns runs of blockRows). Sizes at least 1
//   (blockCount at least 0), rows and columns at most 65535 and multiples of
//   the block size, every index below columns / blockColumns, row pointers
//   from 0, never decreasing, to blockCount, float weights finite. Longer
//   records are accepted.
//
// Quantized head (16 bytes): 0 elementCode (8 or 16), 4 option (the input
// exponent, -15 .. 15), 8 hasExtra, 12 scaleCount (at least 1), then
// scaleCount float scales, each finite and finite once multiplied by
// 2^-option.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/tensor/BlockSparseLayout.h"

namespace morvanta {

// The largest rows, columns or block dimension a record may give.
inline constexpr int kMaxRecordDimension = 65535;

struct BlockSparseRecord {
  BlockSparsePattern pattern;
  int elementCode = 0;
  // Offset of the block data in the record, its length, and the offset
  // just past it (where a following record starts).
  std::size_t dataOffset = 0;
  std::size_t dataBytes = 0;
  std::size_t end = 0;
};

struct QuantizedHead {
  int elementCode = 0;
  int option = 0;
  bool hasExtra = false;
  std::vector<float> scales;
  std::size_t end = 0;  // offset just past the scales
};

// nullopt for a record that breaks any rule above.
std::optional<BlockSparseRecord> parseBlockSparseRecord(const std::uint8_t* bytes, std::size_t length, int elementCode);
std::optional<QuantizedHead> parseQuantizedHead(const std::uint8_t* bytes, std::size_t length);

// The block data of a parsed record of element code 0 as floats.
std::vector<float> recordFloats(const std::uint8_t* bytes, const BlockSparseRecord& record);

// A quantized dense record: head, then dim0 (outputs, = scaleCount) and dim1
// (inputs), both 1 .. 65535, then dim0 x dim1 codes input by input, then,
// with hasExtra, a float block-sparse record of the same shape.
struct QuantizedDenseRecord {
  QuantizedHead head;
  int outputs = 0;
  int inputs = 0;
  std::size_t codesOffset = 0;
  std::size_t codesBytes = 0;
  std::optional<BlockSparseRecord> extra;
};
std::optional<QuantizedDenseRecord> parseQuantizedDenseRecord(const std::uint8_t* bytes, std::size_t length);

// A quantized block-sparse record: head, then a block-sparse record of the
// head's element code (rows = scaleCount), then, with hasExtra, a float
// block-sparse record of the same shape.
struct QuantizedBlockSparseRecord {
  QuantizedHead head;
  BlockSparseRecord codes;
  std::optional<BlockSparseRecord> extra;
};
std::optional<QuantizedBlockSparseRecord> parseQuantizedBlockSparseRecord(const std::uint8_t* bytes,
                                                                          std::size_t length);

}  // namespace morvanta
