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

#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/ParkMillerRandom.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/WeightMatrix.h"
#include "engine/tensor/WeightTensor.h"

namespace morvanta {

// Integer weight codes: bits per code (16 or 8) and the exponent by which
// inputs are scaled before they are rounded to 16-bit integers.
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

  // Weights as 16-bit or 8-bit codes (elementCode 16 or 8, `option` the input
  // exponent) with one scale per output, data stored input by input, and an
  // optional extra matrix whose product is added. Default: not offered.
  virtual std::unique_ptr<WeightMatrix> createQuantizedMatrix(int rows, int columns, int elementCode, int option,
                                                              const std::vector<float>& scales, const void* data,
                                                              std::unique_ptr<WeightMatrix> extra);

  // Block-sparse float weights in compressed-row order over rows of blocks:
  // blockCount blocks of blockRows x blockColumns values. Default: not offered.
  virtual std::unique_ptr<WeightMatrix> createBlockSparseMatrix(const std::vector<std::uint16_t>& columnIndices,
                                                                const std::vector<std::int32_t>& rowPointers,
                                                                const float* blocks, int gridRows, int gridColumns,
                                                                int blockRows, int blockColumns, int blockCount);

  // Block-sparse weights of integer codes. Default: not offered.
  virtual std::unique_ptr<WeightMatrix> createQuantizedBlockSparseMatrix(
      QuantizedFormat format, int elementSize, const std::vector<std::uint16_t>& columnIndices,
      const std::vector<std::int32_t>& rowPointers, int gridRows, int gridColumns, int blockRows, int blockColumns,
      int blockCount, const std::vector<float>& scales, const void* codes, std::unique_ptr<WeightMatrix> extra);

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
