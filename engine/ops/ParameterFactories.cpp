/*
 * Builds the factories that turn parameter blocks into vector and matrix nodes. Three read plain
 * words, a size followed by values; the fourth reads a record with a 28-byte head and either
 * floats or scaled halves with outliers. The returned lambdas capture the store, the back end or
 * both, never the registry, so those must outlive them. Dimensions and length are checked before a
 * tensor is created. A record's values can still fail after that, so its matrix is filled outside
 * the store and adopted last.
 */
#include "engine/ops/ParameterFactories.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/modules/Limits.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/ParameterStore.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/cpu/HalfFloat.h"

namespace morvanta {
namespace {

// rows x columns floats from word `first` on, row by row, into `matrix`.
void fillRowMajor(DenseMatrix& matrix, const ParameterWords& block, int first, int rows, int columns) {
  // With first = 2 and 3 columns, row 1, column 2 comes from word 2 + 3 + 2 = 7.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) matrix.set(r, c, block.float32(first + r * columns + c));
}

// The dimensions of a words matrix, when the block holds all its values.
bool readMatrixWords(const ParameterWords& block, int& rows, int& columns) {
  if (!block.hasAtLeast(8)) return false;
  rows = block.int32(0);
  columns = block.int32(1);
  if (rows < 1 || rows > limits::kMaxMatrixDimension || columns < 1 || columns > limits::kMaxMatrixDimension)
    return false;
  // The product is taken in 64 bits so large dimensions cannot wrap. A 2 x 3 matrix needs 8 + 24 =
  // 32 bytes; a longer block is accepted and its tail ignored.
  return static_cast<std::uint64_t>(block.length()) >= 8 + 4 * static_cast<std::uint64_t>(rows) * columns;
}

std::uint8_t byteAt(const std::uint8_t* bytes, std::size_t at) { return bytes[at]; }

std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t at) {
  std::uint32_t value = 0;
  // memcpy reads the bytes without relying on the alignment or type of the source.
  std::memcpy(&value, bytes + at, 4);
  return value;
}

float floatAt(const std::uint8_t* bytes, std::size_t at) {
  float value = 0.0f;
  std::memcpy(&value, bytes + at, 4);
  return value;
}

constexpr std::size_t kRecordHead = 28;
constexpr std::uint32_t kRecordFlagBits = 0x1e;  // bits 1 to 4

// Fills `matrix` from a record whose head has been checked; false when the
// data are short, long or not finite.
bool fillFromRecord(DenseMatrix& matrix, const std::uint8_t* bytes, std::uint64_t length, int rows, int columns,
                    std::uint8_t code) {
  const std::uint64_t count = static_cast<std::uint64_t>(rows) * columns;
  if (code == 0) {
    // The caller has ensured at least 28 bytes, so this unsigned subtraction cannot wrap.
    if (length - kRecordHead != 4 * count) return false;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const float v = floatAt(bytes, kRecordHead + 4 * (static_cast<std::size_t>(r) * columns + c));
        if (!std::isfinite(v)) return false;
        matrix.set(r, c, v);
      }
    return true;
  }
  // Code 13: outlier count, scale and offset, outliers, then the halves.
  if (length < 40) return false;
  const std::uint32_t outliers = wordAt(bytes, 28);
  const float scale = floatAt(bytes, 32);
  const float offset = floatAt(bytes, 36);
  if (outliers > 16777215u || !std::isfinite(scale) || !std::isfinite(offset)) return false;
  // An outlier takes 8 bytes, an index and a float, and the halves are padded to a multiple of 4.
  // For 3 x 1 values and one outlier, the halves start at 48 and take (6 + 3) & ~3 = 8 bytes, so
  // the record is 56 bytes long.
  const std::uint64_t halvesAt = 40 + 8 * static_cast<std::uint64_t>(outliers);
  const std::uint64_t halfBytes = (2 * count + 3) & ~std::uint64_t{3};
  if (length != halvesAt + halfBytes) return false;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const std::size_t at = halvesAt + 2 * (static_cast<std::size_t>(r) * columns + c);
      const auto half = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
      // A half holding 1.0 with scale 2 and offset 0.5 gives 2.5. Finite inputs can still overflow
      // here, hence the check on the result.
      const float v = halfToFloat(half) * scale + offset;
      if (!std::isfinite(v)) return false;
      matrix.set(r, c, v);
    }
  // Outliers come after the halves because they replace values already written; for a repeated
  // index the last one wins. The index counts row by row: with 3 columns, index 7 is row 2, column
  // 1.
  for (std::uint32_t k = 0; k < outliers; ++k) {
    const std::uint32_t index = wordAt(bytes, 40 + 8 * static_cast<std::size_t>(k));
    const float v = floatAt(bytes, 44 + 8 * static_cast<std::size_t>(k));
    if (index >= count || !std::isfinite(v)) return false;
    matrix.set(static_cast<int>(index / columns), static_cast<int>(index % columns), v);
  }
  return true;
}

}  // namespace

NodeFactory vectorParameterFactory(NodeRegistry& registry) {
  ParameterStore* store = &registry.store();
  return [store](const std::uint32_t* words, int length, std::vector<std::uint8_t>) -> std::unique_ptr<GraphNode> {
    const ParameterWords block(words, length);
    if (!block.hasAtLeast(4)) return nullptr;
    const std::int32_t n = block.int32(0);
    // The sign is tested before the cast, which would turn a negative count into a huge one. A
    // count of 3 needs 16 bytes; 0 needs only the count word and gives an empty vector.
    if (n < 0 || static_cast<std::uint64_t>(length) < 4 + 4 * static_cast<std::uint64_t>(n)) return nullptr;
    VectorTensor* vector = store->createVector(n, false);
    if (vector == nullptr) return nullptr;
    for (int i = 0; i < n; ++i) vector->set(i, block.float32(1 + i));
    return std::make_unique<VectorParamNode>(vector);
  };
}

NodeFactory matrixParameterFactory(NodeRegistry& registry) {
  ParameterStore* store = &registry.store();
  return [store](const std::uint32_t* words, int length, std::vector<std::uint8_t>) -> std::unique_ptr<GraphNode> {
    const ParameterWords block(words, length);
    int rows = 0, columns = 0;
    if (!readMatrixWords(block, rows, columns)) return nullptr;
    // The store creates the matrix and the node gets only a pointer to it, so the block has to be
    // fully checked by now.
    DenseMatrix* matrix = store->createMatrix(rows, columns, false);
    if (matrix == nullptr) return nullptr;
    fillRowMajor(*matrix, block, 2, rows, columns);
    return std::make_unique<MatrixParamNode>(matrix);
  };
}

NodeFactory ownedMatrixFactory(NodeRegistry& registry) {
  ComputeBackend* backend = registry.backend();
  return [backend](const std::uint32_t* words, int length, std::vector<std::uint8_t>) -> std::unique_ptr<GraphNode> {
    const ParameterWords block(words, length);
    int rows = 0, columns = 0;
    if (!readMatrixWords(block, rows, columns)) return nullptr;
    // This matrix comes straight from the back end and is moved into the node, so the store is not
    // involved.
    std::unique_ptr<DenseMatrix> matrix = backend->createMatrix(rows, columns, false, false);
    if (!matrix) return nullptr;
    fillRowMajor(*matrix, block, 2, rows, columns);
    return std::make_unique<OwnedMatrixNode>(std::move(matrix));
  };
}

NodeFactory matrixRecordFactory(NodeRegistry& registry) {
  ParameterStore* store = &registry.store();
  ComputeBackend* backend = registry.backend();
  return [store, backend](const std::uint32_t* words, int length,
                          std::vector<std::uint8_t>) -> std::unique_ptr<GraphNode> {
    // With at least 28 bytes present, the head reads below stay inside the block.
    if (words == nullptr || length <= 27) return nullptr;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(words);
    const auto size = static_cast<std::uint64_t>(length);
    if (wordAt(bytes, 0) != 0 || byteAt(bytes, 4) != 2 || byteAt(bytes, 5) != 0 || byteAt(bytes, 6) > 1) return nullptr;
    // All four flag bits must be set and other bits are ignored: 0x1f passes, 0x1c does not.
    if ((wordAt(bytes, 12) & kRecordFlagBits) != kRecordFlagBits) return nullptr;
    const std::uint32_t rows = wordAt(bytes, 16);
    const std::uint32_t columns = wordAt(bytes, 20);
    if (rows < 1 || rows > 65535 || columns < 1 || columns > 65535) return nullptr;
    const std::uint8_t code = byteAt(bytes, 24);
    if ((code != 0 && code != 13) || byteAt(bytes, 25) != 0 || byteAt(bytes, 26) != 0 || byteAt(bytes, 27) != 0)
      return nullptr;
    // The data length depends only on the head: check it before allocating.
    const std::uint64_t count = static_cast<std::uint64_t>(rows) * columns;
    // The length must match exactly: a 2 x 3 record of code 0 has 28 + 24 = 52 bytes. For code 13
    // the size < 40 test comes first, so the outlier count at byte 28 is read only when it is
    // there.
    if (code == 0 && size != kRecordHead + 4 * count) return nullptr;
    if (code == 13 && (size < 40 || size != 40 + 8 * static_cast<std::uint64_t>(wordAt(bytes, 28)) +
                                                ((2 * count + 3) & ~std::uint64_t{3})))
      return nullptr;
    std::unique_ptr<DenseMatrix> matrix =
        backend->createMatrix(static_cast<int>(rows), static_cast<int>(columns), false, true);
    // A value that is not finite or an outlier index out of range is found only while filling;
    // returning here frees the matrix with the store unchanged.
    if (!matrix || !fillFromRecord(*matrix, bytes, size, static_cast<int>(rows), static_cast<int>(columns), code))
      return nullptr;
    // Ownership passes to the store, and the node keeps the pointer that adopt() returns.
    auto* adopted = store->adopt(std::move(matrix));
    return std::make_unique<MatrixParamNode>(adopted);
  };
}

}  // namespace morvanta
