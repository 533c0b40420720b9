/*
 * Stores integer weight codes in one 64-byte-aligned block with zero-padded rows, and multiplies
 * by them with routines taken from the back end's kernel cache. Both constructors settle the back
 * end, sizes and stride before allocating, because the allocation is computed from them. A product
 * passes through the inherited run, whose callback calls the generated routine on 16-bit input and
 * sums. Copying within one back end keeps the padded layout, while rebuilding on another goes
 * through tightly packed codes.
 */
#include "engine/tensor/jit/PaddedWeightMatrix.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/jit/JitBackend.h"

namespace morvanta {

PaddedWeightMatrix::PaddedWeightMatrix(JitBackend* backend, int outputs, int inputs, QuantizedFormat format,
                                       const std::vector<float>& scales, const void* codes,
                                       std::unique_ptr<WeightMatrix> extra)
    : QuantizationParams(format, scales, std::move(extra)), outputs_(outputs), inputs_(inputs) {
  ENGINE_CHECK(backend != nullptr, "a JIT matrix needs its back end");
  ENGINE_CHECK(outputs >= 1 && inputs >= 1 && static_cast<int>(scales.size()) == outputs && codes != nullptr,
               "quantized matrix needs one scale per output and its codes");
  setBackend(backend);
  const int size = elementSize();
  // Rounds a row up to whole 64-byte lines, counted in codes: 100 outputs of 2 bytes are 200
  // bytes, padded to 256, so the stride is 128. The 64-bit arithmetic keeps outputs x size from
  // overflowing an int.
  stride_ = static_cast<int>((static_cast<std::int64_t>(outputs) * size + 63) / 64 * 64 / size);
  allocate();
  const std::size_t rowBytes = static_cast<std::size_t>(outputs) * size;
  const std::size_t paddedBytes = static_cast<std::size_t>(stride_) * size;
  auto* dst = static_cast<std::uint8_t*>(data_);
  const auto* src = static_cast<const std::uint8_t*>(codes);
  for (int r = 0; r < inputs; ++r) {
    std::memcpy(dst + r * paddedBytes, src + r * rowBytes, rowBytes);
    // The routines load whole registers and so read the padding; zero codes make those extra lanes
    // contribute 0 to the sums.
    std::memset(dst + r * paddedBytes + rowBytes, 0, paddedBytes - rowBytes);
  }
}

PaddedWeightMatrix::PaddedWeightMatrix(const PaddedWeightMatrix& other, std::unique_ptr<WeightMatrix> extra)
    : QuantizationParams(other, std::move(extra)),
      outputs_(other.outputs_),
      inputs_(other.inputs_),
      stride_(other.stride_) {
  setBackend(other.backend());
  allocate();
  // Both blocks have the same stride and element size, so one copy takes rows and padding
  // together.
  std::memcpy(data_, other.data_, static_cast<std::size_t>(stride_) * inputs_ * elementSize());
}

PaddedWeightMatrix::~PaddedWeightMatrix() { alignedFree(data_); }

void PaddedWeightMatrix::allocate() {
  const auto bytes = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(inputs_) * elementSize();
  // An unsigned product that wrapped around no longer divides back to the row size. The division
  // is defined because the public constructor demands at least one input, and copies inherit that
  // count.
  if (bytes / static_cast<std::size_t>(inputs_) != static_cast<std::size_t>(stride_) * elementSize())
    throw std::bad_alloc();
  data_ = alignedAlloc(64, bytes);
  if (data_ == nullptr) throw std::bad_alloc();
}

// Reverses the padding: with 100 one-byte outputs, rows 128 bytes apart end up 100 bytes apart.
std::vector<std::uint8_t> PaddedWeightMatrix::packedCodes() const {
  const std::size_t rowBytes = static_cast<std::size_t>(outputs_) * elementSize();
  const std::size_t paddedBytes = static_cast<std::size_t>(stride_) * elementSize();
  std::vector<std::uint8_t> packed(rowBytes * static_cast<std::size_t>(inputs_));
  const auto* src = static_cast<const std::uint8_t*>(data_);
  for (int r = 0; r < inputs_; ++r) std::memcpy(packed.data() + r * rowBytes, src + r * paddedBytes, rowBytes);
  return packed;
}

std::unique_ptr<WeightMatrix> PaddedWeightMatrix::clone(ComputeBackend* targetBackend, int mode) const {
  return cloneOnto(
      backend(), targetBackend, mode,
      [&](std::unique_ptr<WeightMatrix> extra) {
        return std::unique_ptr<WeightMatrix>(new PaddedWeightMatrix(*this, std::move(extra)));
      },
      [&](std::unique_ptr<WeightMatrix> extra) {
        // Must stay alive until createQuantizedMatrix returns, since that call gets only a pointer
        // into it.
        const std::vector<std::uint8_t> packed = packedCodes();
        return targetBackend->createQuantizedMatrix(outputs_, inputs_, elementBits(), inputExponent(), givenScales(),
                                                    packed.data(), std::move(extra));
      });
}

void PaddedWeightMatrix::product(VectorTensor& out, const VectorTensor& in, bool accumulate) const {
  auto& owner = *static_cast<JitBackend*>(backend());
  const KernelTable table = elementSize() == 2 ? KernelTable::kInt16Product : KernelTable::kInt8Product;
  run(owner, out, in, outputs_, inputs_, accumulate, [&](const std::int16_t* input, std::int16_t* sums) {
    // The routine is always the overwriting one, even when accumulating: the accumulate flag goes
    // to run instead. The stride is passed in codes because the routine scales it to bytes itself.
    owner.kernelCache().matrixProduct(table, outputs_, inputs_, false)(data_, input, sums, 0,
                                                                       static_cast<std::size_t>(stride_));
  });
}

void PaddedWeightMatrix::multiply(VectorTensor& out, const VectorTensor& in) const { product(out, in, false); }

void PaddedWeightMatrix::multiplyAccumulate(VectorTensor& out, const VectorTensor& in) const { product(out, in, true); }

}  // namespace morvanta
