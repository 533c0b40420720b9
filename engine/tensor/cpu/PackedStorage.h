#pragma once

#include <cstddef>

namespace morvanta {

class ComputeBackend;
class VectorTensor;
struct PanelLayout;

// What the packed matrix and the packed convolution weights share: where
// their storage may go and how it is allocated.
namespace packed {

// Whether a back end can take a byte-for-byte copy of packed storage: the
// portable "qrvt" and the generated-code "asmjit".
bool acceptsPackedCopy(const ComputeBackend& backend);
// Whether the back end is the portable one, "qrvt".
bool isPortableBackend(const ComputeBackend& backend);

// Zeroed 32-byte aligned storage of `bytes` bytes (null for 0); throws
// std::bad_alloc when none can be had. Release with alignedFree.
void* allocateZeroed(std::size_t bytes);

// Bytes of the layout's storage at `elementSize` bytes a value; throws
// std::bad_alloc when that does not fit in memory's address range.
std::size_t storageBytes(const PanelLayout& layout, std::size_t elementSize);

// The contiguous storage of a vector that the GEMM reads or writes; a vector
// without contiguous storage, or shorter than `length`, ends the process.
const float* rowForReading(const VectorTensor& vector, int length);
float* rowForWriting(VectorTensor& vector, int length);

}  // namespace packed
}  // namespace morvanta
