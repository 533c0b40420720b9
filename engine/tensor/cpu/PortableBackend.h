#pragma once

#include <atomic>
#include <cstdint>

#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

// The portable back end "qrvt": scalar PortableVector, PortableMatrix and
// PortableBlockSparseMatrix tensors that run on any processor. It counts the
// tensors it creates, which lets tests and tools check that steady-state
// processing allocates nothing.
//
// With Options::packedWeights its matrices are PackedPanelMatrix objects and
// createPackedWeights gives PackedWeightTensor convolution weights, both run
// by the blocked GEMM (AVX2/FMA kernels where the processor has them).
// Without it (the default) the scalar matrices stay, as the reference.
class PortableBackend : public ComputeBackend {
 public:
  struct Options {
    // Packed panel weights for matrices and convolutions; off by default.
    bool packedWeights = false;
  };

  PortableBackend();
  explicit PortableBackend(Options options);

  std::unique_ptr<DenseMatrix> createMatrix(int rows, int columns, bool zeroFill, bool halfAllowed) override;
  std::unique_ptr<VectorTensor> createVector(int size, bool zeroFill, bool flag = false) override;
  std::unique_ptr<WeightTensor> createPackedWeights(const float* data, int taps, int inputChannels,
                                                    int outputChannels) override;
  // Integer weights as their float expansion (QuantizedExpansion.h): a dense
  // matrix with the extra matrix folded in, or a block-sparse matrix that
  // keeps the extra matrix as its own.
  std::unique_ptr<WeightMatrix> createQuantizedMatrix(int rows, int columns, int elementBits, int inputExponent,
                                                      const std::vector<float>& scales, const void* codes,
                                                      std::unique_ptr<WeightMatrix> extra) override;
  // A scalar PortableBlockSparseMatrix.
  std::unique_ptr<BlockSparseMatrix> createBlockSparseMatrix(const BlockSparsePattern& pattern,
                                                             const float* blocks) override;
  std::unique_ptr<WeightMatrix> createQuantizedBlockSparseMatrix(QuantizedFormat format,
                                                                 const BlockSparsePattern& pattern,
                                                                 const std::vector<float>& scales, const void* codes,
                                                                 std::unique_ptr<WeightMatrix> extra) override;
  const char* backendName() const override { return "qrvt"; }

  // Vectors, matrices and packed weights created so far.
  std::int64_t createdTensorCount() const { return createdTensors_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> createdTensors_{0};
};

}  // namespace morvanta
