#pragma once

// Integer weights on the JIT back end
// -----------------------------------
// A quantized product runs in 16-bit fixed point through three routines of
// the kernel cache: the input floats are multiplied by 2^inputExponent and
// rounded (to nearest even) and saturated to 16-bit integers in the input
// vector's scratch buffer; an integer routine (16-bit Q15 codes, or 8-bit
// codes taken x 256) accumulates one saturated 16-bit sum per output in the
// output vector's scratch buffer; a scaling routine turns each sum back into
// a float with its output's stored scale, given scale x 2^-inputExponent,
// overwriting or adding to the output. So out[j] = (sum over r of
// round(in[r] x 2^e) x code(j, r) / 2^(bits - 1), in 16 bits) x scale_j x 2^-e.
//
// The extra matrix is never part of multiply or multiplyAccumulate: it is
// bias(), which applyBatch adds. Both vectors must be JIT vectors of the
// matrix's own back end (they lend their scratch buffers), and one vector
// must not serve two quantized products at the same time.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

class JitBackend;

class QuantizationParams {
 public:
  // From given scales (one per output); format and scales must be acceptable
  // (QuantizedExpansion.h): anything else ends the process.
  QuantizationParams(QuantizedFormat format, const std::vector<float>& givenScales,
                     std::unique_ptr<WeightMatrix> extra);
  // A copy of `other`'s stored scales with another extra matrix.
  QuantizationParams(const QuantizationParams& other, std::unique_ptr<WeightMatrix> extra);
  QuantizationParams& operator=(const QuantizationParams&) = delete;
  ~QuantizationParams();

  QuantizedFormat format() const { return {elementBits_, inputExponent_}; }
  int elementBits() const { return elementBits_; }
  int inputExponent() const { return inputExponent_; }
  int elementSize() const { return elementSize_; }
  // Stored scales: given x 2^-inputExponent, then 1.0 up to a multiple of 32.
  const float* storedScales() const { return scales_; }
  int storedScaleCount() const { return paddedCount_; }
  // The given scales computed back from the stored ones.
  std::vector<float> givenScales() const;
  WeightMatrix* extra() const { return extra_.get(); }

 protected:
  // The clone of a quantized matrix on `own`: null for a target of another
  // name; else, with the extra matrix cloned for it, copy(extra) on the same
  // back end and rebuild(extra) on another one of the same name.
  template <typename Copy, typename Rebuild>
  std::unique_ptr<WeightMatrix> cloneOnto(const ComputeBackend* own, ComputeBackend* target, int mode, Copy&& copy,
                                          Rebuild&& rebuild) const;

  // One quantized product of a rows x columns matrix on `backend`:
  // integerProduct(16-bit input, 16-bit sums) fills one sum per output.
  template <typename IntegerProduct>
  void run(JitBackend& backend, VectorTensor& out, const VectorTensor& in, int rows, int columns, bool accumulate,
           IntegerProduct&& integerProduct) const;

 private:
  // Checks the operands and converts the input; null when there is nothing
  // to compute (after clearing the output of a product without inputs).
  struct Operands {
    float* output;
    int outputSize;
    const std::int16_t* input;
    std::int16_t* sums;
  };
  bool prepare(JitBackend& backend, VectorTensor& out, const VectorTensor& in, int rows, int columns, bool accumulate,
               Operands& operands) const;
  void scaleInto(JitBackend& backend, const Operands& operands, int rows, bool accumulate) const;

  int elementBits_;
  int inputExponent_;
  int elementSize_;
  int count_ = 0;
  int paddedCount_ = 0;
  float* scales_ = nullptr;
  std::unique_ptr<WeightMatrix> extra_;
};

template <typename Copy, typename Rebuild>
std::unique_ptr<WeightMatrix> QuantizationParams::cloneOnto(const ComputeBackend* own, ComputeBackend* target,
                                                            int mode, Copy&& copy, Rebuild&& rebuild) const {
  if (!sameBackendName(own, target)) return nullptr;
  bool failed = false;
  auto extraCopy = cloneExtraMatrix(extra_.get(), target == own, target, mode, failed);
  if (failed) return nullptr;
  if (target == own) return copy(std::move(extraCopy));
  return rebuild(std::move(extraCopy));
}

template <typename IntegerProduct>
void QuantizationParams::run(JitBackend& backend, VectorTensor& out, const VectorTensor& in, int rows, int columns,
                             bool accumulate, IntegerProduct&& integerProduct) const {
  Operands operands{};
  if (!prepare(backend, out, in, rows, columns, accumulate, operands)) return;
  integerProduct(operands.input, operands.sums);
  scaleInto(backend, operands, rows, accumulate);
}

}  // namespace morvanta
