#pragma once

// Writes tensor records byte by byte, for the record tests and the fuzz
// target's seed corpus. Builders hold the fields as plain values so that a
// test can break any one of them.

#include <cstdint>
#include <cstring>
#include <vector>

namespace morvanta::test {

class RecordWriter {
 public:
  void int32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  }
  void uint16(std::uint16_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void float32(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    int32(static_cast<std::int32_t>(bits));
  }
  void int16(std::int16_t v) { uint16(static_cast<std::uint16_t>(v)); }
  void int8(std::int8_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void append(const std::vector<std::uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

  std::vector<std::uint8_t> bytes;
};

// A block-sparse record. `values` are the block data in record order
// (block after block, runs of blockRows), written as floats (code 0),
// 16-bit codes (16) or 8-bit codes (8).
struct BlockSparseRecordSpec {
  std::int32_t rows = 0, columns = 0, blockRows = 1, blockColumns = 1;
  std::vector<std::uint16_t> columnIndices;
  std::vector<std::int32_t> rowPointers;
  std::vector<float> values;
  int elementCode = 0;
  // Overrides the written blockCount when not -2.
  std::int32_t blockCountField = -2;

  std::vector<std::uint8_t> bytes() const {
    RecordWriter w;
    w.int32(rows);
    w.int32(columns);
    w.int32(blockRows);
    w.int32(blockColumns);
    w.int32(blockCountField != -2 ? blockCountField : static_cast<std::int32_t>(columnIndices.size()));
    for (std::uint16_t index : columnIndices) w.uint16(index);
    for (std::int32_t pointer : rowPointers) w.int32(pointer);
    for (float v : values) {
      if (elementCode == 0)
        w.float32(v);
      else if (elementCode == 16)
        w.int16(static_cast<std::int16_t>(v));
      else
        w.int8(static_cast<std::int8_t>(v));
    }
    return w.bytes;
  }
};

struct QuantizedHeadSpec {
  std::int32_t elementCode = 16, option = 0, hasExtra = 0;
  std::vector<float> scales;
  // Overrides the written scaleCount when not -2.
  std::int32_t scaleCountField = -2;

  void write(RecordWriter& w) const {
    w.int32(elementCode);
    w.int32(option);
    w.int32(hasExtra);
    w.int32(scaleCountField != -2 ? scaleCountField : static_cast<std::int32_t>(scales.size()));
    for (float s : scales) w.float32(s);
  }
};

// A quantized dense record: head, dims, codes input by input, optional extra.
struct QuantizedDenseRecordSpec {
  QuantizedHeadSpec head;
  std::int32_t outputs = 0, inputs = 0;
  std::vector<int> codes;  // inputs x outputs, code (j, r) at r * outputs + j
  std::vector<std::uint8_t> extra;

  std::vector<std::uint8_t> bytes() const {
    RecordWriter w;
    head.write(w);
    w.int32(outputs);
    w.int32(inputs);
    for (int c : codes) {
      if (head.elementCode == 8)
        w.int8(static_cast<std::int8_t>(c));
      else
        w.int16(static_cast<std::int16_t>(c));
    }
    w.append(extra);
    return w.bytes;
  }
};

// A quantized block-sparse record: head, a coded block-sparse record, extra.
struct QuantizedBlockSparseRecordSpec {
  QuantizedHeadSpec head;
  BlockSparseRecordSpec codes;  // its elementCode is taken from the head
  std::vector<std::uint8_t> extra;

  std::vector<std::uint8_t> bytes() const {
    RecordWriter w;
    head.write(w);
    BlockSparseRecordSpec inner = codes;
    inner.elementCode = head.elementCode;
    w.append(inner.bytes());
    w.append(extra);
    return w.bytes;
  }
};

}  // namespace morvanta::test
