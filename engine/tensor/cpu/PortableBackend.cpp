/*
 * Builds the tensors of the portable back end and keeps a running tally of them. A switch held by
 * the base class decides whether matrices are packed panels or plain scalar storage, and whether
 * packed convolution weights are offered. The quantized creators check their arguments first and
 * then pass this back end to the expansion functions, which build float tensors from the integer
 * codes. A creator that cannot serve a request returns null, so callers must test the result.
 */
#include "engine/tensor/cpu/PortableBackend.h"

#include <new>

#include "engine/tensor/QuantizedExpansion.h"
#include "engine/tensor/cpu/PackedPanelMatrix.h"
#include "engine/tensor/cpu/PackedWeightTensor.h"
#include "engine/tensor/cpu/PortableBlockSparseMatrix.h"
#include "engine/tensor/cpu/PortableMatrix.h"
#include "engine/tensor/cpu/PortableVector.h"

namespace morvanta {

PortableBackend::PortableBackend() : PortableBackend(Options{}) {}

// The option is stored in the base class switch, which createMatrix and createPackedWeights read
// again on every call; tensors that already exist keep their kind.
PortableBackend::PortableBackend(Options options) { setPackedWeightsEnabled(options.packedWeights); }

std::unique_ptr<DenseMatrix> PortableBackend::createMatrix(int rows, int columns, bool zeroFill, bool) {
  std::unique_ptr<DenseMatrix> matrix;
  // PackedPanelMatrix takes columns before rows, the reverse of PortableMatrix. Both are plain
  // ints, so a mix-up would still compile.
  if (packedWeightsEnabled())
    matrix = std::make_unique<PackedPanelMatrix>(this, columns, rows);  // storage starts zeroed
  else
    matrix = std::make_unique<PortableMatrix>(this, rows, columns, zeroFill);
  // Counted only after construction, so a constructor that throws leaves the tally as it was.
  // Relaxed order is enough because no other data is published through the counter.
  createdTensors_.fetch_add(1, std::memory_order_relaxed);
  return matrix;
}

std::unique_ptr<WeightTensor> PortableBackend::createPackedWeights(const float* data, int taps, int inputChannels,
                                                                   int outputChannels) {
  if (!packedWeightsEnabled()) return nullptr;
  auto weights = std::make_unique<PackedWeightTensor>(this, taps, inputChannels, outputChannels);
  weights->upload(data);
  createdTensors_.fetch_add(1, std::memory_order_relaxed);
  return weights;
}

std::unique_ptr<VectorTensor> PortableBackend::createVector(int size, bool zeroFill, bool) {
  auto vector = std::make_unique<PortableVector>(this, size, zeroFill);
  createdTensors_.fetch_add(1, std::memory_order_relaxed);
  return vector;
}

std::unique_ptr<WeightMatrix> PortableBackend::createQuantizedMatrix(int rows, int columns, int elementBits,
                                                                     int inputExponent,
                                                                     const std::vector<float>& scales,
                                                                     const void* codes,
                                                                     std::unique_ptr<WeightMatrix> extra) {
  // The input exponent takes part in this check only and is not passed to the expansion. As extra
  // is taken by value, a refused call still consumes the caller's matrix.
  if (!acceptableQuantizedMatrix(rows, columns, {elementBits, inputExponent}, scales, codes, extra.get()))
    return nullptr;
  return expandQuantizedMatrix(*this, rows, columns, elementBits, scales, codes, std::move(extra));
}

std::unique_ptr<BlockSparseMatrix> PortableBackend::createBlockSparseMatrix(const BlockSparsePattern& pattern,
                                                                            const float* blocks) {
  // A null blocks pointer is accepted only for a pattern with no blocks. The pattern is validated
  // first because blockCount() is then read from it.
  if (!validBlockSparsePattern(pattern) || (blocks == nullptr && pattern.blockCount() > 0)) return nullptr;
  // Running out of memory is reported here as null, like a bad pattern, whereas createMatrix and
  // createVector let std::bad_alloc through.
  try {
    auto matrix = std::make_unique<PortableBlockSparseMatrix>(this, pattern, blocks);
    createdTensors_.fetch_add(1, std::memory_order_relaxed);
    return matrix;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<WeightMatrix> PortableBackend::createQuantizedBlockSparseMatrix(QuantizedFormat format,
                                                                                const BlockSparsePattern& pattern,
                                                                                const std::vector<float>& scales,
                                                                                const void* codes,
                                                                                std::unique_ptr<WeightMatrix> extra) {
  if (!acceptableQuantizedBlockSparse(format, pattern, scales, codes, extra.get())) return nullptr;
  return expandQuantizedBlockSparse(*this, format, pattern, scales, codes, std::move(extra));
}

}  // namespace morvanta
