#pragma once

// The generated-code back end "asmjit"
// ------------------------------------
// JitBackend is built from a CpuCaps record and generates every vector
// routine at run time for exactly the features in it, so the same program
// runs the widest code the processor allows; a record with features masked
// away gives a back end of a lower tier (how those tiers are tested). Its
// vectors (JitVector) call routines from the back end's JitKernelCache, each
// made for one exact element count. The back end owns the cache: routine
// pointers and tensors must not outlive it.

#include <memory>

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/jit/CpuCaps.h"
#include "engine/tensor/jit/JitKernelCache.h"

namespace morvanta {

class JitBackend final : public ComputeBackend {
 public:
  // From the host's detected capabilities.
  JitBackend();
  // From a given record (e.g. one limited to a tier by maskCaps).
  explicit JitBackend(const CpuCaps& caps);
  ~JitBackend() override;

  // The option bytes the kernel cache receives for `caps`: without AVX, F16C,
  // AVX2, FMA and the AVX+FMA flag are cleared; with AVX, the AVX+FMA flag is
  // kept only when FMA is set. A kept AVX+FMA flag enables packed weights.
  static CpuCaps optionsFor(const CpuCaps& caps);

  // A PackedPanelMatrix when AVX and FMA are kept, else a HalfMatrix when
  // F16C is kept and halfAllowed, else a FloatMatrix; null when no storage
  // can be had.
  std::unique_ptr<DenseMatrix> createMatrix(int rows, int columns, bool zeroFill, bool halfAllowed) override;
  // PackedWeightTensor convolution weights when AVX and FMA are kept, else null.
  std::unique_ptr<WeightTensor> createPackedWeights(const float* data, int taps, int inputChannels,
                                                    int outputChannels) override;
  // A PaddedWeightMatrix when SSSE3 is present and the codes are 16-bit or
  // SSE4.1 is present; otherwise the float expansion (QuantizedExpansion.h).
  std::unique_ptr<WeightMatrix> createQuantizedMatrix(int rows, int columns, int elementBits, int inputExponent,
                                                      const std::vector<float>& scales, const void* codes,
                                                      std::unique_ptr<WeightMatrix> extra) override;
  // A FloatBlockSparseMatrix when F16C is not kept or the blocks are 1 x 1,
  // else a HalfBlockSparseMatrix.
  std::unique_ptr<BlockSparseMatrix> createBlockSparseMatrix(const BlockSparsePattern& pattern,
                                                             const float* blocks) override;
  // A QuantizedBlockSparseMatrix under the test of createQuantizedMatrix,
  // else the float expansion as a block-sparse matrix that keeps the extra
  // matrix as its own.
  std::unique_ptr<WeightMatrix> createQuantizedBlockSparseMatrix(QuantizedFormat format,
                                                                 const BlockSparsePattern& pattern,
                                                                 const std::vector<float>& scales, const void* codes,
                                                                 std::unique_ptr<WeightMatrix> extra) override;
  // A JitVector with storage of 4 x size bytes rounded up to 64; `flag` is unused.
  std::unique_ptr<VectorTensor> createVector(int size, bool zeroFill, bool flag = false) override;
  const char* backendName() const override { return "asmjit"; }

  const CpuCaps& options() const { return options_; }
  // Whether quantized weights of `elementBits` get integer products here.
  bool integerProducts(int elementBits) const;
  JitKernelCache& kernelCache() { return *cache_; }

 private:
  CpuCaps options_;
  std::unique_ptr<JitKernelCache> cache_;
};

}  // namespace morvanta
