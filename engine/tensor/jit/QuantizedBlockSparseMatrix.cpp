/*
 * Stores block-sparse integer codes in padded, 64-byte aligned runs and multiplies them through a
 * routine generated for the matrix's own pattern. Both constructors end up with the same layout:
 * one unpads nothing but inserts zeros between the caller's runs, the other copies a finished
 * buffer. Products go through product, which hands the integer step to QuantizationParams::run;
 * clone either copies the padded buffer or strips it for a rebuild on another back end.
 */
#include "engine/tensor/jit/QuantizedBlockSparseMatrix.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitBlockSparseMatrix.h"
#include "engine/tensor/jit/MatrixKernelGenerators.h"

namespace morvanta {

QuantizedBlockSparseMatrix::QuantizedBlockSparseMatrix(JitBackend* backend, QuantizedFormat format,
                                                       const BlockSparsePattern& pattern,
                                                       const std::vector<float>& scales, const void* codes,
                                                       std::unique_ptr<WeightMatrix> extra)
    : QuantizationParams(format, scales, std::move(extra)), BlockSparseLayout(pattern) {
  ENGINE_CHECK(backend != nullptr, "a JIT matrix needs its back end");
  ENGINE_CHECK(static_cast<int>(scales.size()) == pattern.rows(), "one scale per output");
  setBackend(backend);
  // Needs both bases constructed and checked, since the buffer size comes from the layout's block
  // shape and the format's element size.
  allocate();
  const std::size_t size = static_cast<std::size_t>(elementSize());
  const std::size_t b = static_cast<std::size_t>(blockRows()), p = static_cast<std::size_t>(paddedBlockRows());
  // A run is one column of one block, blockRows codes long, so each block contributes blockColumns
  // runs.
  const std::size_t runs = static_cast<std::size_t>(blockCount()) * static_cast<std::size_t>(blockColumns());
  ENGINE_CHECK(codes != nullptr || runs == 0, "quantized block-sparse matrix without its codes");
  auto* dst = static_cast<std::uint8_t*>(codes_);
  const auto* src = static_cast<const std::uint8_t*>(codes);
  for (std::size_t run = 0; run < runs; ++run) {
    // With b = 6, p = 8 and 2-byte codes, run 1 is read at byte 12 and written at byte 16; its
    // padding starts at (8 + 6) * 2 = 28 and takes 4 bytes.
    std::memcpy(dst + run * p * size, src + run * b * size, b * size);
    // Zero codes keep the padding lanes from adding anything to the sums when whole padded runs
    // are multiplied.
    std::memset(dst + (run * p + b) * size, 0, (p - b) * size);
  }
}

QuantizedBlockSparseMatrix::QuantizedBlockSparseMatrix(const QuantizedBlockSparseMatrix& other,
                                                       std::unique_ptr<WeightMatrix> extra)
    : QuantizationParams(other, std::move(extra)), BlockSparseLayout(other), WeightMatrix() {
  setBackend(other.backend());
  allocate();
  // Copies the padding too, so no run needs rebuilding. The routine pointer is not copied: it
  // starts null and is filled by the copy's own first product.
  if (bytes_ > 0) std::memcpy(codes_, other.codes_, bytes_);
}

QuantizedBlockSparseMatrix::~QuantizedBlockSparseMatrix() { alignedFree(codes_); }

void QuantizedBlockSparseMatrix::allocate() {
  const std::size_t elements = static_cast<std::size_t>(blockCount()) * static_cast<std::size_t>(paddedBlockRows()) *
                               static_cast<std::size_t>(blockColumns());
  // An element takes 1 or 2 bytes, so this limit keeps the multiplication by elementSize() below
  // from overflowing.
  if (elements > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
  bytes_ = elements * static_cast<std::size_t>(elementSize());
  // A pattern without blocks leaves codes_ null and bytes_ at 0, which the copy constructor tests
  // before copying.
  if (bytes_ == 0) return;
  codes_ = alignedAlloc(64, bytes_);
  if (codes_ == nullptr) throw std::bad_alloc();
}

// Reverses the constructor's loop: reads runs p codes apart and packs them b codes apart, dropping
// the zeros.
std::vector<std::uint8_t> QuantizedBlockSparseMatrix::unpaddedCodes() const {
  const std::size_t size = static_cast<std::size_t>(elementSize());
  const std::size_t b = static_cast<std::size_t>(blockRows()), p = static_cast<std::size_t>(paddedBlockRows());
  const std::size_t runs = static_cast<std::size_t>(blockCount()) * static_cast<std::size_t>(blockColumns());
  std::vector<std::uint8_t> codes(runs * b * size);
  const auto* src = static_cast<const std::uint8_t*>(codes_);
  for (std::size_t run = 0; run < runs; ++run)
    std::memcpy(codes.data() + run * b * size, src + run * p * size, b * size);
  return codes;
}

std::unique_ptr<WeightMatrix> QuantizedBlockSparseMatrix::clone(ComputeBackend* targetBackend, int mode) const {
  return cloneOnto(
      backend(), targetBackend, mode,
      [&](std::unique_ptr<WeightMatrix> extra) {
        return std::unique_ptr<WeightMatrix>(new QuantizedBlockSparseMatrix(*this, std::move(extra)));
      },
      [&](std::unique_ptr<WeightMatrix> extra) {
        const std::vector<std::uint8_t> codes = unpaddedCodes();
        // Passes the given scales, not the stored ones, because constructing from scales applies
        // 2^-inputExponent again. The local code vector outlives the call.
        return targetBackend->createQuantizedBlockSparseMatrix(format(), pattern(), givenScales(), codes.data(),
                                                               std::move(extra));
      });
}

void QuantizedBlockSparseMatrix::product(VectorTensor& out, const VectorTensor& in, bool accumulate) const {
  auto& owner = *static_cast<JitBackend*>(backend());
  run(owner, out, in, rows(), columns(), accumulate, [&](const std::int16_t* input, std::int16_t* sums) {
    auto* routine = reinterpret_cast<BlockSparseKernel>(routineOnce(routine_, generationLock(), [&] {
      // Row pointers go in at generation time and column indices at each call, so the routine fits
      // this matrix's row structure only. The false asks for fresh sums even in
      // multiplyAccumulate, as the output is added to only when the sums are scaled. run skips
      // this lambda for a matrix without rows or columns, so none is generated then.
      return generateBlockSparseKernel(owner.kernelCache(), gridRows(), paddedBlockRows(), blockRows(), blockColumns(),
                                       rowPointers(), false, elementSize() == 2 ? 2 : 3);
    }));
    routine(codes_, input, sums, columnIndices());
  });
}

void QuantizedBlockSparseMatrix::multiply(VectorTensor& out, const VectorTensor& in) const { product(out, in, false); }

void QuantizedBlockSparseMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const {
  product(out, in, true);
}

}  // namespace morvanta
