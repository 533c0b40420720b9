#include "engine/modelwriter/WeightRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/modelwriter/ModelWriter.h"
#include "engine/tensor/cpu/HalfFloat.h"

namespace morvanta {
namespace {

// Which weights a product includes: all, or those of the kept blocks.
using KeepMask = std::vector<bool>;  // (j, r) at j x columns + r

KeepMask keepAll(const DenseWeights& w) { return KeepMask(static_cast<std::size_t>(w.rows) * w.columns, true); }

KeepMask keepBlocks(const DenseWeights& w, const BlockSelection& blocks) {
  KeepMask keep(static_cast<std::size_t>(w.rows) * w.columns, false);
  for (std::size_t i = 0; i + 1 < blocks.rowPointers.size(); ++i)
    for (std::int32_t b = blocks.rowPointers[i]; b < blocks.rowPointers[i + 1]; ++b)
      for (int k = 0; k < blocks.blockRows; ++k)
        for (int l = 0; l < blocks.blockColumns; ++l) {
          const int r = static_cast<int>(i) * blocks.blockRows + k;
          const int c = blocks.columnIndices[static_cast<std::size_t>(b)] * blocks.blockColumns + l;
          keep[static_cast<std::size_t>(r) * w.columns + c] = true;
        }
  return keep;
}

QuantizedWeights quantize(const DenseWeights& w, const KeepMask& keep, float inputBound, int bits) {
  if (bits != 8 && bits != 16) throw std::invalid_argument("quantized weights take 8 or 16 bits");
  if (!(inputBound > 0.0f) || !std::isfinite(inputBound)) throw std::invalid_argument("input bound must be positive");
  const double top = std::ldexp(1.0, bits - 1) - 1.0;  // largest code
  const double toQ15 = bits == 8 ? 256.0 : 1.0;        // 16-bit weight of a code
  QuantizedWeights q;
  q.elementBits = bits;
  q.scales.assign(static_cast<std::size_t>(w.rows), 1.0f);
  q.codes.assign(static_cast<std::size_t>(w.rows) * w.columns, 0);
  std::vector<double> weightSum(static_cast<std::size_t>(w.rows), 0.0);  // sum |W_16| over kept weights
  std::vector<int> terms(static_cast<std::size_t>(w.rows), 0);
  for (int j = 0; j < w.rows; ++j) {
    double largest = 0.0;
    for (int r = 0; r < w.columns; ++r)
      if (keep[static_cast<std::size_t>(j) * w.columns + r]) largest = std::max(largest, std::fabs(double(w.at(j, r))));
    const float scale = largest > 0.0 ? static_cast<float>(largest * (top + 1.0) / top) : 1.0f;
    q.scales[static_cast<std::size_t>(j)] = scale;
    for (int r = 0; r < w.columns; ++r) {
      if (!keep[static_cast<std::size_t>(j) * w.columns + r]) continue;
      const double code = std::clamp(std::nearbyint(w.at(j, r) * (top + 1.0) / scale), -top, top);
      q.codes[static_cast<std::size_t>(r) * w.rows + j] = static_cast<std::int32_t>(code);
      weightSum[static_cast<std::size_t>(j)] += std::fabs(code) * toQ15;
      ++terms[static_cast<std::size_t>(j)];
    }
  }
  // The largest exponent whose worst-case partial sums stay below the limit.
  int exponent = -16;
  for (int e = 15; e >= -15 && exponent < -15; --e) {
    const double input = std::floor(std::ldexp(static_cast<double>(inputBound), e) + 0.5);
    if (input > 32767.0) continue;
    bool fits = true;
    for (int j = 0; j < w.rows && fits; ++j)
      fits = input * weightSum[static_cast<std::size_t>(j)] / 32768.0 + 0.5 * terms[static_cast<std::size_t>(j)] <=
             32767.0;
    if (fits) exponent = e;
  }
  if (exponent < -15) throw std::invalid_argument("no input exponent keeps the 16-bit sums in range");
  q.inputExponent = exponent;

  // |error| <= rounding of the products + rounding of the inputs + rounding
  // of the weights + the weights left out.
  const double step = std::ldexp(1.0, -exponent);
  q.errorBound.assign(static_cast<std::size_t>(w.rows), 0.0);
  for (int j = 0; j < w.rows; ++j) {
    const double scale = q.scales[static_cast<std::size_t>(j)];
    double bound = scale * step * 0.5 * terms[static_cast<std::size_t>(j)];
    double magnitude = 0.0;  // bounds the output, for the float rounding of the final scaling
    for (int r = 0; r < w.columns; ++r) {
      const double exact = w.at(j, r);
      if (!keep[static_cast<std::size_t>(j) * w.columns + r]) {
        bound += inputBound * std::fabs(exact);
        continue;
      }
      const double stored = q.codes[static_cast<std::size_t>(r) * w.rows + j] * scale / (top + 1.0);
      bound += 0.5 * step * std::fabs(stored) + inputBound * std::fabs(stored - exact);
      magnitude += inputBound * std::fabs(stored);
    }
    q.errorBound[static_cast<std::size_t>(j)] = bound + 1e-6 * (magnitude + bound) + 1e-7;
  }
  return q;
}

void putHead(ParamWriter& out, const QuantizedWeights& q) {
  out.i32(q.elementBits).i32(q.inputExponent).i32(0).i32(static_cast<std::int32_t>(q.scales.size()));
  for (float s : q.scales) out.f32(s);
}

void putCode(ParamWriter& out, std::int32_t code, int bits) {
  if (bits == 8) {
    out.byte(static_cast<std::uint8_t>(static_cast<std::int8_t>(code)));
  } else {
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(code));
    out.byte(static_cast<std::uint8_t>(v & 0xff)).byte(static_cast<std::uint8_t>(v >> 8));
  }
}

// A block-sparse record of `blocks`, each element written by put(row, column).
template <typename Put>
void putBlockSparse(ParamWriter& out, const DenseWeights& w, const BlockSelection& blocks, Put&& put) {
  out.i32(w.rows).i32(w.columns).i32(blocks.blockRows).i32(blocks.blockColumns);
  out.i32(static_cast<std::int32_t>(blocks.columnIndices.size()));
  for (std::int32_t c : blocks.columnIndices) out.byte(static_cast<std::uint8_t>(c & 0xff)).byte(c >> 8 & 0xff);
  for (std::int32_t p : blocks.rowPointers) out.i32(p);
  for (std::size_t i = 0; i + 1 < blocks.rowPointers.size(); ++i)
    for (std::int32_t b = blocks.rowPointers[i]; b < blocks.rowPointers[i + 1]; ++b)
      for (int l = 0; l < blocks.blockColumns; ++l)
        for (int k = 0; k < blocks.blockRows; ++k)
          put(static_cast<int>(i) * blocks.blockRows + k,
              blocks.columnIndices[static_cast<std::size_t>(b)] * blocks.blockColumns + l);
}

void checkShape(const DenseWeights& w) {
  if (w.rows < 1 || w.columns < 1 || w.rows > 65535 || w.columns > 65535 ||
      w.values.size() != static_cast<std::size_t>(w.rows) * w.columns)
    throw std::invalid_argument("weights need 1 .. 65535 rows and columns and rows x columns values");
}

}  // namespace

QuantizedWeights quantizeWeights(const DenseWeights& weights, float inputBound, int elementBits) {
  checkShape(weights);
  return quantize(weights, keepAll(weights), inputBound, elementBits);
}

std::vector<std::uint8_t> quantizedDenseRecord(const DenseWeights& weights, float inputBound, int elementBits,
                                               QuantizedWeights* quantized) {
  const QuantizedWeights q = quantizeWeights(weights, inputBound, elementBits);
  ParamWriter out;
  putHead(out, q);
  out.i32(weights.rows).i32(weights.columns);
  for (std::int32_t code : q.codes) putCode(out, code, elementBits);
  if (quantized != nullptr) *quantized = q;
  return out.take();
}

BlockSelection selectBlocks(const DenseWeights& weights, int blockRows, int blockColumns, float threshold) {
  checkShape(weights);
  if (blockRows < 1 || blockColumns < 1 || weights.rows % blockRows != 0 || weights.columns % blockColumns != 0)
    throw std::invalid_argument("block sizes must divide the matrix");
  BlockSelection blocks;
  blocks.blockRows = blockRows;
  blocks.blockColumns = blockColumns;
  blocks.rowPointers.push_back(0);
  for (int i = 0; i < weights.rows / blockRows; ++i) {
    for (int b = 0; b < weights.columns / blockColumns; ++b) {
      float largest = 0.0f;
      for (int k = 0; k < blockRows; ++k)
        for (int l = 0; l < blockColumns; ++l)
          largest = std::max(largest, std::fabs(weights.at(i * blockRows + k, b * blockColumns + l)));
      if (largest > threshold) blocks.columnIndices.push_back(b);
    }
    blocks.rowPointers.push_back(static_cast<std::int32_t>(blocks.columnIndices.size()));
  }
  return blocks;
}

std::vector<std::uint8_t> blockSparseRecord(const DenseWeights& weights, int blockRows, int blockColumns,
                                            float threshold) {
  const BlockSelection blocks = selectBlocks(weights, blockRows, blockColumns, threshold);
  ParamWriter out;
  putBlockSparse(out, weights, blocks, [&](int r, int c) { out.f32(weights.at(r, c)); });
  return out.take();
}

std::vector<std::uint8_t> quantizedBlockSparseRecord(const DenseWeights& weights, int blockRows, int blockColumns,
                                                     float threshold, float inputBound, int elementBits,
                                                     QuantizedWeights* quantized) {
  const BlockSelection blocks = selectBlocks(weights, blockRows, blockColumns, threshold);
  const QuantizedWeights q = quantize(weights, keepBlocks(weights, blocks), inputBound, elementBits);
  ParamWriter out;
  putHead(out, q);
  putBlockSparse(out, weights, blocks, [&](int r, int c) {
    putCode(out, q.codes[static_cast<std::size_t>(c) * weights.rows + r], elementBits);
  });
  if (quantized != nullptr) *quantized = q;
  return out.take();
}

namespace {

void putMatrixRecordHead(ParamWriter& out, const DenseWeights& w, std::uint8_t code) {
  out.u32(0).byte(2).byte(0).byte(0).byte(0).u32(0).u32(0x1e).i32(w.rows).i32(w.columns);
  out.byte(code).byte(0).byte(0).byte(0);
}

}  // namespace

std::vector<std::uint8_t> floatMatrixRecord(const DenseWeights& weights) {
  checkShape(weights);
  ParamWriter out;
  putMatrixRecordHead(out, weights, 0);
  for (float v : weights.values) {
    if (!std::isfinite(v)) throw std::invalid_argument("matrix records hold finite values");
    out.f32(v);
  }
  return out.take();
}

std::vector<std::uint8_t> halfMatrixRecord(const DenseWeights& weights, float outlierTolerance) {
  checkShape(weights);
  float largest = 0.0f;
  for (float v : weights.values) {
    if (!std::isfinite(v)) throw std::invalid_argument("matrix records hold finite values");
    largest = std::max(largest, std::fabs(v));
  }
  // A power of two, so that scaling loses nothing.
  float scale = 1.0f;
  while (largest / scale > 65504.0f) scale *= 2.0f;
  std::vector<std::uint16_t> halves(weights.values.size());
  std::vector<std::pair<std::uint32_t, float>> outliers;
  for (std::size_t i = 0; i < weights.values.size(); ++i) {
    halves[i] = floatToHalf(weights.values[i] / scale);
    const float stored = halfToFloat(halves[i]) * scale;
    if (std::fabs(stored - weights.values[i]) > outlierTolerance)
      outliers.emplace_back(static_cast<std::uint32_t>(i), weights.values[i]);
  }
  ParamWriter out;
  putMatrixRecordHead(out, weights, 13);
  out.u32(static_cast<std::uint32_t>(outliers.size())).f32(scale).f32(0.0f);
  for (const auto& [index, value] : outliers) out.u32(index).f32(value);
  for (std::uint16_t h : halves) out.byte(static_cast<std::uint8_t>(h & 0xff)).byte(static_cast<std::uint8_t>(h >> 8));
  while (out.bytes().size() % 4 != 0) out.byte(0);
  return out.take();
}

}  // namespace morvanta
