#pragma once

#include <cstddef>

#include "engine/tensor/cpu/Gemm.h"
#include "engine/tensor/cpu/PanelLayout.h"

namespace morvanta {

class ComputeBackend;
class VectorTensor;

enum class PanelPrecision { kFloat, kHalf };

// The weights of a packed tensor in the GEMM's panel order: zeroed 32-byte
// aligned storage for its layout, the precision it holds, whether the owner
// back end is the portable one, and the kernel pair that runs products on
// it (the host's unless a test picks one). PackedPanelMatrix and
// PackedWeightTensor keep one each.
class PanelStorage {
 public:
  // Throws std::bad_alloc when the storage cannot be had or its size would
  // not fit in memory's address range; a null owner ends the process.
  PanelStorage(const ComputeBackend* owner, const PanelLayout& layout, PanelPrecision precision);
  ~PanelStorage();
  PanelStorage(const PanelStorage&) = delete;
  PanelStorage& operator=(const PanelStorage&) = delete;

  // Whether a back end can take a byte-for-byte copy: "qrvt" and "asmjit".
  static bool acceptsCopy(const ComputeBackend& backend);
  // The storage and kernels of `source`, which has the same layout and precision.
  void copyFrom(const PanelStorage& source);

  const PanelLayout& layout() const { return layout_; }
  PanelPrecision precision() const { return precision_; }
  std::size_t elementSize() const { return precision_ == PanelPrecision::kFloat ? 4 : 2; }
  bool ownedByPortableBackend() const { return portableOwner_; }
  void* data() { return data_; }
  const void* data() const { return data_; }
  std::size_t bytes() const { return bytes_; }

  void setKernels(const GemmKernels& kernels) { kernels_ = kernels; }
  // A GEMM over these weights, sizes, precision and kernels filled in.
  GemmDescriptor descriptor() const;

 private:
  PanelLayout layout_;
  PanelPrecision precision_;
  bool portableOwner_;
  std::size_t bytes_ = 0;
  void* data_ = nullptr;
  GemmKernels kernels_;
};

// The contiguous storage of a vector that a GEMM reads or writes; a vector
// without contiguous storage, or shorter than `length`, ends the process.
const float* gemmInputRow(const VectorTensor& vector, int length);
float* gemmOutputRow(VectorTensor& vector, int length);

}  // namespace morvanta
