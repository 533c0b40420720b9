/*
 * Decides which back ends may hold packed weights, sizes and allocates their storage, and fetches
 * the raw vector rows a product works on. The result of storageBytes suits allocateZeroed, and
 * both report failure with std::bad_alloc. The row helpers end the process instead.
 */
#include "engine/tensor/cpu/PackedStorage.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/cpu/PanelLayout.h"

namespace morvanta::packed {

bool acceptsPackedCopy(const ComputeBackend& backend) {
  const char* name = backend.backendName();
  // A back end without a name matches nothing, and the test keeps null away from strcmp.
  return name != nullptr && (std::strcmp(name, "qrvt") == 0 || std::strcmp(name, "asmjit") == 0);
}

bool isPortableBackend(const ComputeBackend& backend) {
  const char* name = backend.backendName();
  return name != nullptr && std::strcmp(name, "qrvt") == 0;
}

void* allocateZeroed(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* block = alignedAlloc(32, bytes);
  if (block == nullptr) throw std::bad_alloc();
  std::memset(block, 0, bytes);
  return block;
}

std::size_t storageBytes(const PanelLayout& layout, std::size_t elementSize) {
  std::size_t bytes = elementSize;
  // Each multiplication is checked, so a wrapped size cannot reach the allocator. For 20 rows, 10
  // columns and one tap of 2-byte values: 2 * 2 panels * 16 * 10 * 1 = 640 bytes.
  for (const int factor : {layout.panels, layout.panelRows, layout.columns, layout.taps}) {
    if (__builtin_mul_overflow(bytes, static_cast<std::size_t>(factor), &bytes)) throw std::bad_alloc();
  }
  return bytes;
}

const float* rowForReading(const VectorTensor& vector, int length) {
  ENGINE_CHECK(vector.size() >= length, "input vector is shorter than the matrix input");
  const float* row = vector.readData();
  ENGINE_CHECK(row != nullptr || length == 0, "packed products need vectors with contiguous storage");
  return row;
}

float* rowForWriting(VectorTensor& vector, int length) {
  ENGINE_CHECK(vector.size() >= length, "output vector is shorter than the matrix output");
  float* row = vector.writeData();
  ENGINE_CHECK(row != nullptr || length == 0, "packed products need vectors with contiguous storage");
  return row;
}

}  // namespace morvanta::packed
