/*
 * Owns the aligned block of packed weights behind PackedPanelMatrix and PackedWeightTensor and
 * describes it to the GEMM. The constructor sizes, allocates and zeroes the block, copyFrom fills
 * it from another of equal size, and the destructor releases it. For a product, descriptor
 * supplies the weight side and the two row functions supply checked vector pointers; the caller
 * joins them before runGemm.
 */
#include "engine/tensor/cpu/PanelStorage.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {
namespace {

bool named(const ComputeBackend& backend, const char* name) {
  const char* actual = backend.backendName();
  return actual != nullptr && std::strcmp(actual, name) == 0;
}

}  // namespace

PanelStorage::PanelStorage(const ComputeBackend* owner, const PanelLayout& layout, PanelPrecision precision)
    : layout_(layout), precision_(precision), portableOwner_(false), kernels_(hostGemmKernels()) {
  ENGINE_CHECK(owner != nullptr, "packed weights need their owner back end");
  portableOwner_ = named(*owner, "qrvt");
  // Grows from one element's size by each factor, padding included: 20 rows, 100 columns and 3
  // taps of floats take 4 * 2 * 16 * 100 * 3 = 38400 bytes.
  bytes_ = elementSize();
  for (const int factor : {layout.panels, layout.panelRows, layout.columns, layout.taps})
    if (__builtin_mul_overflow(bytes_, static_cast<std::size_t>(factor), &bytes_)) throw std::bad_alloc();
  if (bytes_ == 0) return;
  data_ = alignedAlloc(32, bytes_);
  // A throwing constructor skips the destructor, but no block is held at this point, so nothing
  // leaks.
  if (data_ == nullptr) throw std::bad_alloc();
  std::memset(data_, 0, bytes_);
}

PanelStorage::~PanelStorage() { alignedFree(data_); }

bool PanelStorage::acceptsCopy(const ComputeBackend& backend) {
  return named(backend, "qrvt") || named(backend, "asmjit");
}

void PanelStorage::copyFrom(const PanelStorage& source) {
  // Compares byte count and precision, not rows and columns. The clone methods ensure equal shapes
  // by building the copy from the source's own sizes.
  ENGINE_CHECK(source.bytes_ == bytes_ && source.precision_ == precision_, "packed copies need the same shape");
  if (bytes_ != 0) std::memcpy(data_, source.data_, bytes_);
  kernels_ = source.kernels_;
}

// The caller still has to set the row tables, item count and overwrite mode. The weights pointer
// is borrowed from this object, so the descriptor must not outlive it.
GemmDescriptor PanelStorage::descriptor() const {
  GemmDescriptor gemm;
  gemm.kernels = kernels_;
  gemm.weights = data_;
  gemm.inputLength = layout_.columns;
  gemm.outputLength = layout_.rows;
  gemm.taps = layout_.taps;
  gemm.halfWeights = precision_ == PanelPrecision::kHalf;
  return gemm;
}

const float* gemmInputRow(const VectorTensor& vector, int length) {
  ENGINE_CHECK(vector.size() >= length, "input vector is shorter than the weights' input");
  const float* row = vector.readData();
  // Null passes only for length 0, where there is nothing to read.
  ENGINE_CHECK(row != nullptr || length == 0, "packed products need vectors with contiguous storage");
  return row;
}

float* gemmOutputRow(VectorTensor& vector, int length) {
  ENGINE_CHECK(vector.size() >= length, "output vector is shorter than the weights' output");
  float* row = vector.writeData();
  ENGINE_CHECK(row != nullptr || length == 0, "packed products need vectors with contiguous storage");
  return row;
}

}  // namespace morvanta
