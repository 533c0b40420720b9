/*
 * Keeps the output scales of a quantized matrix with the input exponent folded in, and does the
 * float work on both sides of an integer product. A product runs in a fixed order: prepare checks
 * the vectors and converts the input, the caller's integer routine fills the sums, and scaleInto
 * turns them into floats. The pointers in Operands link these steps, and both 16-bit buffers
 * belong to the vectors, so one product must finish before another uses the same scratch.
 */
#include "engine/tensor/jit/QuantizationParams.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/QuantizedExpansion.h"
#include "engine/tensor/jit/JitBackend.h"
#include "engine/tensor/jit/JitOperands.h"

namespace morvanta {
namespace {

constexpr int kScaleGroup = 32;

float* allocateScales(int count) {
  auto* scales = static_cast<float*>(alignedAlloc(64, sizeof(float) * static_cast<std::size_t>(count)));
  if (scales == nullptr) throw std::bad_alloc();
  return scales;
}

}  // namespace

QuantizationParams::QuantizationParams(QuantizedFormat format, const std::vector<float>& givenScales,
                                       std::unique_ptr<WeightMatrix> extra)
    : elementBits_(format.elementBits),
      inputExponent_(format.inputExponent),
      elementSize_(format.elementBits / 8),
      extra_(std::move(extra)) {
  ENGINE_CHECK(validQuantizedFormat(format), "quantized format not checked before construction");
  const int count = static_cast<int>(givenScales.size());
  ENGINE_CHECK(validQuantizedScales(givenScales, count, inputExponent_) && count >= 1,
               "quantized scales not checked before construction");
  count_ = count;
  // Rounds up to a whole group: 32 scales stay 32, while 33 give (33 + 31) / 32 * 32 = 64.
  paddedCount_ = (count + kScaleGroup - 1) / kScaleGroup * kScaleGroup;
  scales_ = allocateScales(paddedCount_);
  // 2^-inputExponent exactly; the scales were checked to stay finite.
  for (int i = 0; i < count; ++i) scales_[i] = std::ldexp(givenScales[static_cast<std::size_t>(i)], -inputExponent_);
  // Fills the padding so that code reading whole groups finds defined values and the copy
  // constructor can copy the full block.
  for (int i = count; i < paddedCount_; ++i) scales_[i] = 1.0f;
}

QuantizationParams::QuantizationParams(const QuantizationParams& other, std::unique_ptr<WeightMatrix> extra)
    : elementBits_(other.elementBits_),
      inputExponent_(other.inputExponent_),
      elementSize_(other.elementSize_),
      count_(other.count_),
      paddedCount_(other.paddedCount_),
      extra_(std::move(extra)) {
  scales_ = allocateScales(paddedCount_);
  // The stored scales already contain 2^-inputExponent, so they are copied as they stand; another
  // ldexp would apply the exponent twice.
  std::memcpy(scales_, other.scales_, sizeof(float) * static_cast<std::size_t>(paddedCount_));
}

QuantizationParams::~QuantizationParams() { alignedFree(scales_); }

std::vector<float> QuantizationParams::givenScales() const {
  std::vector<float> given(static_cast<std::size_t>(count_));
  // With inputExponent 10, a given 0.5 is stored as 0.00048828125 and comes back as 0.5.
  for (int i = 0; i < count_; ++i) given[static_cast<std::size_t>(i)] = std::ldexp(scales_[i], inputExponent_);
  return given;
}

bool QuantizationParams::prepare(JitBackend& backend, VectorTensor& out, const VectorTensor& in, int rows, int columns,
                                 bool accumulate, Operands& operands) const {
  // The two vectors lend their scratch buffers: they must be distinct.
  ENGINE_CHECK(&out != &in, "matrix product needs distinct input and output vectors");
  JitVector& y = jitOperand(out, rows, &backend, "quantized matrix output");
  const JitVector& x = jitOperand(in, columns, &backend, "quantized matrix input");
  if (rows == 0) return false;
  // Without inputs the products add up to zero, so a plain product clears its output and an
  // accumulating one leaves it alone; returning false makes run skip the integer routine and the
  // scaling.
  if (columns == 0) {
    if (!accumulate) std::memset(y.writeData(), 0, sizeof(float) * static_cast<std::size_t>(rows));
    return false;
  }
  JitKernelCache& cache = backend.kernelCache();
  std::int16_t* input = x.quantizedScratch();
  cache.quantizeInput(columns)(input, x.readData(), std::ldexp(1.0f, inputExponent_));
  operands = {y.writeData(), y.size(), input, y.quantizedScratch()};
  return true;
}

void QuantizationParams::scaleInto(JitBackend& backend, const Operands& operands, int rows, bool accumulate) const {
  // Keyed by the matrix's outputs, not the vector's size: only those sums
  // and scales exist.
  TailKeeper keep(operands.output, rows, operands.outputSize);
  backend.kernelCache().scaleOutput(rows, accumulate)(operands.output, operands.sums, scales_);
}

}  // namespace morvanta
