/*
 * Runs matrix-vector products, single or batched, on weights held in GEMM panel order. Each
 * product checks its vectors, takes a descriptor from weights_ that already carries weights, shape
 * and kernels, adds row pointers, item count and overwrite mode, and hands it to runGemm. Element
 * access goes through checkedIndex, which maps a row and column to the panel position. The random
 * fills write through set and so share its precision handling.
 */
#include "engine/tensor/cpu/PackedPanelMatrix.h"

#include <cstdint>
#include <cstring>

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/cpu/HalfFloat.h"
#include "engine/tensor/cpu/PointerTable.h"

namespace morvanta {

// The arguments arrive as columns, rows, but PanelLayout takes rows first. PanelStorage rejects a
// null owner before setBackend is reached.
PackedPanelMatrix::PackedPanelMatrix(ComputeBackend* owner, int columns, int rows, Storage storage)
    : weights_(owner, PanelLayout(rows, columns), storage) {
  setBackend(owner);
}

std::unique_ptr<WeightMatrix> PackedPanelMatrix::clone(ComputeBackend* targetBackend, int) const {
  ENGINE_CHECK(targetBackend != nullptr, "clone needs a target back end");
  if (!PanelStorage::acceptsCopy(*targetBackend)) return nullptr;
  auto copy = std::make_unique<PackedPanelMatrix>(targetBackend, columns(), rows(), storage());
  // Also carries over the kernel choice, so a pair given to setGemmKernels follows the clone.
  copy->weights_.copyFrom(weights_);
  return copy;
}

void PackedPanelMatrix::applyBatch(VectorTensor* const* outputs, const VectorTensor* const* inputs, int count,
                                   int flags) const {
  if (count <= 0) return;
  PointerTable<float> outputRows(count);
  PointerTable<const float> inputRows(count);
  for (int i = 0; i < count; ++i) {
    outputRows.data()[i] = gemmOutputRow(*outputs[i], rows());
    inputRows.data()[i] = gemmInputRow(*inputs[i], columns());
    // Comparing addresses also catches two vector objects that start at the same storage. Empty
    // matrices are exempt, because a row of length 0 may be null.
    ENGINE_CHECK(outputRows.data()[i] != inputRows.data()[i] || rows() == 0 || columns() == 0,
                 "matrix product needs distinct input and output vectors");
  }
  GemmDescriptor gemm = weights_.descriptor();
  gemm.outputRows = outputRows.data();
  gemm.inputRows = inputRows.data();
  gemm.itemCount = count;
  gemm.overwrite = (flags & kOverwrite) != 0;
  runGemm(gemm);
}

void PackedPanelMatrix::product(VectorTensor& out, const VectorTensor& in, bool overwrite) const {
  ENGINE_CHECK(&out != &in, "matrix product needs distinct input and output vectors");
  float* outputRow = gemmOutputRow(out, rows());
  const float* inputRow = gemmInputRow(in, columns());
  GemmDescriptor gemm = weights_.descriptor();
  // The local pointers serve as one-entry tables, so they must stay alive until runGemm returns.
  gemm.outputRows = &outputRow;
  gemm.inputRows = &inputRow;
  gemm.itemCount = 1;
  gemm.overwrite = overwrite;
  runGemm(gemm);
}

void PackedPanelMatrix::multiply(VectorTensor& out, const VectorTensor& in) const { product(out, in, true); }

void PackedPanelMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const { product(out, in, false); }

std::size_t PackedPanelMatrix::checkedIndex(int row, int column) const {
  ENGINE_CHECK(row >= 0 && row < rows() && column >= 0 && column < columns(), "matrix index out of range");
  // In a 32 by 10 matrix, row 20, column 3 lies in panel 1: panel row 10 + 3 = 13, then 13 * 16 +
  // 4 gives index 212.
  return weights_.layout().elementIndex(row, column);
}

float PackedPanelMatrix::get(int row, int column) const {
  const std::size_t index = checkedIndex(row, column);
  if (storage() == Storage::kFloat) return static_cast<const float*>(weights_.data())[index];
  return halfToFloat(static_cast<const std::uint16_t*>(weights_.data())[index]);
}

// Half storage rounds the value, so get may return something else: 100000 reads back as infinity.
void PackedPanelMatrix::set(int row, int column, float value) {
  const std::size_t index = checkedIndex(row, column);
  if (storage() == Storage::kFloat)
    static_cast<float*>(weights_.data())[index] = value;
  else
    static_cast<std::uint16_t*>(weights_.data())[index] = floatToHalf(value);
}

void PackedPanelMatrix::zero() {
  // All-zero bytes mean 0.0 in both precisions, so one memset serves either.
  if (weights_.bytes() != 0) std::memset(weights_.data(), 0, weights_.bytes());
}

void PackedPanelMatrix::fillUniform(float lo, float hi) {
  ENGINE_CHECK(!ownedByPortableBackend(), "random fills are not offered on a packed matrix of the portable back end");
  ParkMillerRandom& random = backend()->random();
  // The loop order decides which weight receives which draw; swapping the loops would give another
  // matrix from the same generator state. Padding rows are not visited, so they stay zero and use
  // no draws.
  for (int c = 0; c < columns(); ++c)
    for (int r = 0; r < rows(); ++r) set(r, c, lo + random.uniform() * (hi - lo));
}

void PackedPanelMatrix::fillNormal(float mean, float stddev) {
  ENGINE_CHECK(!ownedByPortableBackend(), "random fills are not offered on a packed matrix of the portable back end");
  ParkMillerRandom& random = backend()->random();
  // One normal draw per weight, in the same order as fillUniform.
  for (int c = 0; c < columns(); ++c)
    for (int r = 0; r < rows(); ++r) set(r, c, mean + stddev * random.normal());
}

}  // namespace morvanta
