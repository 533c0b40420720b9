/*
 * Stores block-sparse weights as padded blocks in one 64-byte-aligned buffer and multiplies by
 * them with routines generated for the particular pattern. The base class handles sizing, layout,
 * copying and the product, while the float and half-precision types supply the element encoding. A
 * product routine is generated on first use, in one slot for overwriting and another for
 * accumulating, and reused by later calls. Weights are read back by locating an element with
 * storedIndex and decoding it with storedWeight.
 */
#include "engine/tensor/jit/JitBlockSparseMatrix.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitOperands.h"
#include "engine/tensor/jit/MatrixKernelGenerators.h"

namespace morvanta {

JitBlockSparseMatrix::JitBlockSparseMatrix(JitBackend* backend, const BlockSparsePattern& pattern, int elementBytes,
                                           int type)
    : BlockSparseLayout(pattern), type_(type) {
  ENGINE_CHECK(backend != nullptr, "a JIT matrix needs its back end");
  setBackend(backend);
  const std::size_t elements = static_cast<std::size_t>(blockCount()) * static_cast<std::size_t>(paddedBlockRows()) *
                               static_cast<std::size_t>(blockColumns());
  // Dividing the limit instead of multiplying the count keeps the test itself from overflowing.
  // The exception is the one the back end's create methods turn into a null result.
  if (elements > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(elementBytes))
    throw std::bad_alloc();
  bytes_ = elements * static_cast<std::size_t>(elementBytes);
  if (bytes_ > 0) {
    storage_ = alignedAlloc(64, bytes_);
    if (storage_ == nullptr) throw std::bad_alloc();
  }
}

// Duplicates the stored bytes as they are, padding included, with no decoding. The extra matrix is
// not copied here; clone attaches its own copy afterwards.
JitBlockSparseMatrix::JitBlockSparseMatrix(const JitBlockSparseMatrix& other)
    : BlockSparseLayout(other), BlockSparseMatrix(), type_(other.type_), bytes_(other.bytes_) {
  setBackend(other.backend());
  if (bytes_ > 0) {
    storage_ = alignedAlloc(64, bytes_);
    if (storage_ == nullptr) throw std::bad_alloc();
    std::memcpy(storage_, other.storage_, bytes_);
  }
}

JitBlockSparseMatrix::~JitBlockSparseMatrix() { alignedFree(storage_); }

// Blocks lie one after another, and inside a block the columns do, each taking the padded row
// count. With 2 block columns and 8 padded rows, block 1, row 3, column 1 is at (1 * 2 + 1) * 8 +
// 3 = 27.
std::size_t JitBlockSparseMatrix::storedIndex(int j, int k, int l) const {
  return (static_cast<std::size_t>(j) * static_cast<std::size_t>(blockColumns()) + static_cast<std::size_t>(l)) *
             static_cast<std::size_t>(paddedBlockRows()) +
         static_cast<std::size_t>(k);
}

std::vector<BlockEntry> JitBlockSparseMatrix::entries() const {
  return collectEntries([&](int j, int k, int l) { return storedWeight(storedIndex(j, k, l)); });
}

// Rebuilds the layout that createBlockSparseMatrix takes, with columns packed at blockRows instead
// of the padded height. With 3 rows and 2 columns per block, block 1, row 2, column 1 goes to (1 *
// 2 + 1) * 3 + 2 = 11.
std::vector<float> JitBlockSparseMatrix::unpaddedBlocks() const {
  std::vector<float> blocks(static_cast<std::size_t>(storedWeightCount()));
  const std::size_t b = static_cast<std::size_t>(blockRows());
  for (int j = 0; j < blockCount(); ++j)
    for (int l = 0; l < blockColumns(); ++l)
      for (int k = 0; k < blockRows(); ++k)
        blocks[(static_cast<std::size_t>(j) * static_cast<std::size_t>(blockColumns()) + static_cast<std::size_t>(l)) *
                   b +
               static_cast<std::size_t>(k)] = storedWeight(storedIndex(j, k, l));
  return blocks;
}

// Padding is not counted. The cast comes first so that the whole product is computed in 64 bits.
std::int64_t JitBlockSparseMatrix::storedWeightCount() const {
  return static_cast<std::int64_t>(blockRows()) * blockColumns() * blockCount();
}

std::unique_ptr<DenseMatrix> JitBlockSparseMatrix::toDense() const { return denseFromEntries(*backend()); }

std::unique_ptr<WeightMatrix> JitBlockSparseMatrix::clone(ComputeBackend* targetBackend, int mode) const {
  if (!sameBackendName(backend(), targetBackend)) return nullptr;
  bool failed = false;
  // The extra matrix is cloned before the weights, so a failure there ends the call before the
  // larger copy is made.
  auto extraCopy = cloneExtra(targetBackend, mode, failed);
  if (failed) return nullptr;
  std::unique_ptr<BlockSparseMatrix> copy;
  if (targetBackend == backend())
    copy = copyOnSameBackend();
  else
    copy = targetBackend->createBlockSparseMatrix(pattern(), unpaddedBlocks().data());
  if (copy && extraCopy) copy->adoptExtra(std::move(extraCopy));
  return copy;
}

void JitBlockSparseMatrix::product(VectorTensor& out, const VectorTensor& in, bool accumulate) const {
  ENGINE_CHECK(&out != &in, "matrix product needs distinct input and output vectors");
  JitVector& y = jitOperand(out, rows(), nullptr, "block-sparse matrix output");
  const JitVector& x = jitOperand(in, columns(), nullptr, "block-sparse matrix input");
  // The pattern's dimensions and row pointers go into generation, while the weights and column
  // indices are passed on each call. The pattern must therefore stay unchanged once a routine
  // exists.
  auto* routine = reinterpret_cast<BlockSparseKernel>(routineOnce(routines_[accumulate ? 1 : 0], generationLock(), [&] {
    return generateBlockSparseKernel(static_cast<JitBackend*>(backend())->kernelCache(), gridRows(), paddedBlockRows(),
                                     blockRows(), blockColumns(), rowPointers(), accumulate, type_);
  }));
  routine(storage_, x.readData(), y.writeData(), columnIndices());
}

void JitBlockSparseMatrix::multiply(VectorTensor& out, const VectorTensor& in) const { product(out, in, false); }

void JitBlockSparseMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const {
  product(out, in, true);
}

// The 4 is the element size in bytes and the 0 is the type handed to the kernel generator; the two
// must agree with what is written to storage_.
FloatBlockSparseMatrix::FloatBlockSparseMatrix(JitBackend* backend, const BlockSparsePattern& pattern,
                                               const float* blocks)
    : JitBlockSparseMatrix(backend, pattern, 4, 0) {
  auto* dst = static_cast<float*>(storage_);
  fillBlocks(blocks, [dst](std::size_t at, float value) { dst[at] = value; });
}

std::unique_ptr<JitBlockSparseMatrix> FloatBlockSparseMatrix::copyOnSameBackend() const {
  return std::unique_ptr<JitBlockSparseMatrix>(new FloatBlockSparseMatrix(*this));
}

// Elements take 2 bytes and the generator is given type 1. The feature checks run after the base
// constructor has already allocated the storage.
HalfBlockSparseMatrix::HalfBlockSparseMatrix(JitBackend* backend, const BlockSparsePattern& pattern,
                                             const float* blocks)
    : JitBlockSparseMatrix(backend, pattern, 2, 1) {
  ENGINE_CHECK(backend->options().has(CpuCaps::kAVX) && backend->options().has(CpuCaps::kF16C),
               "half-precision matrices need AVX and F16C");
  ENGINE_CHECK(paddedBlockRows() > 1, "1 x 1 blocks are stored as floats");
  auto* dst = static_cast<std::uint16_t*>(storage_);
  fillBlocks(blocks, [dst](std::size_t at, float value) { dst[at] = floatToHalf(value); });
}

// Returns the value after rounding to half precision, which can differ from the float originally
// given.
float HalfBlockSparseMatrix::storedWeight(std::size_t index) const {
  return halfToFloat(static_cast<const std::uint16_t*>(storage_)[index]);
}

// Copies the halves directly, so the weights are not converted again.
std::unique_ptr<JitBlockSparseMatrix> HalfBlockSparseMatrix::copyOnSameBackend() const {
  return std::unique_ptr<JitBlockSparseMatrix>(new HalfBlockSparseMatrix(*this));
}

}  // namespace morvanta
