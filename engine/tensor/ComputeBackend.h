#pragma once

// Compute back ends
// -----------------
// A model is built for one ComputeBackend: it creates every vector, matrix and
// packed weight tensor the model's layers use, owns the random generator that
// fills them, and names itself with a short text. Two exist: the portable
// back end "qrvt" (scalar and hand-written kernels; the reference every other
// kernel is tested against) and the generated-code back end "asmjit".
//
// Optional factories answer null when a back end does not offer that kind of
// tensor; callers treat null as "use another representation" or as a failed
// model build. All numeric storage comes from alignedAlloc; a tensor
// constructor that gets no storage throws std::bad_alloc.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tensor/BlockSparseLayout.h"
#include "engine/tensor/BlockSparseMatrix.h"
#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/ParkMillerRandom.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/WeightMatrix.h"
#include "engine/tensor/WeightTensor.h"

namespace morvanta {

// Integer weight codes: bits per code (16 or 8) and the exponent by which
// inputs are scaled before they are rounded to 16-bit integers (-15 .. 15).
struct QuantizedFormat {
  int elementBits = 16;
  int inputExponent = 0;
};

class ComputeBackend {
 public:
  ComputeBackend() = default;
  ComputeBackend(const ComputeBackend&) = delete;
  ComputeBackend& operator=(const ComputeBackend&) = delete;
  virtual ~ComputeBackend() = default;

  // A dense matrix of `rows` outputs by `columns` inputs; all zero when
  // zeroFill; half-precision storage permitted when halfAllowed.
  virtual std::unique_ptr<DenseMatrix> createMatrix(int rows, int columns, bool zeroFill, bool halfAllowed) = 0;

  // Weights as 16-bit or 8-bit codes: `rows` outputs by `columns` inputs,
  // code (output j, input r) at r x rows + j, standing for code x scales[j] x
  // 2^-(elementBits - 1); inputs are scaled by 2^inputExponent before they
  // are rounded to 16 bits. `extra` (may be null) becomes the matrix's extra
  // matrix (bias()). Null when not offered (the default) or when the
  // arguments are not acceptable (see QuantizedExpansion.h).
  virtual std::unique_ptr<WeightMatrix> createQuantizedMatrix(int rows, int columns, int elementBits, int inputExponent,
                                                              const std::vector<float>& scales, const void* codes,
                                                              std::unique_ptr<WeightMatrix> extra);

  // Block-sparse float weights: `blocks` holds the pattern's blockCount
  // blocks of blockRows x blockColumns values (see BlockSparseLayout.h). The
  // arrays are copied. Null when not offered (the default) or when the
  // pattern is not valid.
  virtual std::unique_ptr<BlockSparseMatrix> createBlockSparseMatrix(const BlockSparsePattern& pattern,
                                                                     const float* blocks);

  // Block-sparse weights of integer codes in the same block order, one
  // scale per output, and an optional extra matrix. Null when not offered
  // (the default) or not acceptable.
  virtual std::unique_ptr<WeightMatrix> createQuantizedBlockSparseMatrix(QuantizedFormat format,
                                                                         const BlockSparsePattern& pattern,
                                                                         const std::vector<float>& scales,
                                                                         const void* codes,
                                                                         std::unique_ptr<WeightMatrix> extra);

  // A vector of `size` values, all zero when zeroFill. `flag` is a storage
  // hint some back ends ignore.
  virtual std::unique_ptr<VectorTensor> createVector(int size, bool zeroFill, bool flag = false) = 0;

  // Packed convolution weights from taps x inputChannels x outputChannels
  // floats, or null when packed weights are not offered (the default).
  virtual std::unique_ptr<WeightTensor> createPackedWeights(const float* data, int taps, int inputChannels,
                                                            int outputChannels);

  // Reseeds the generator that fills this back end's tensors.
  virtual void seedRandom(std::uint64_t seed) { random_.seed(seed); }

  // The back end's name: "qrvt" or "asmjit".
  virtual const char* backendName() const = 0;

  ParkMillerRandom& random() { return random_; }
  bool packedWeightsEnabled() const { return (flags_ & kPackedWeights) != 0; }

 protected:
  static constexpr std::uint8_t kPackedWeights = 1;
  void setPackedWeightsEnabled(bool enabled) {
    flags_ = static_cast<std::uint8_t>(enabled ? (flags_ | kPackedWeights) : (flags_ & ~kPackedWeights));
  }

 private:
  std::uint8_t flags_ = 0;
  ParkMillerRandom random_;
};

}  // namespace morvanta
