#include "engine/tensor/jit/JitBackend.h"

#include "engine/tensor/cpu/PortableMatrix.h"
#include "engine/tensor/jit/JitVector.h"

namespace morvanta {

JitBackend::JitBackend() : JitBackend(hostCpuCaps()) {}

JitBackend::JitBackend(const CpuCaps& caps)
    : options_(optionsFor(caps)),
      cache_(std::make_unique<JitKernelCache>(options_.optionWord(), options_.secondWord())) {
  setPackedWeightsEnabled(options_.has(CpuCaps::kAvxAndFma));
}

JitBackend::~JitBackend() = default;

CpuCaps JitBackend::optionsFor(const CpuCaps& caps) {
  CpuCaps options = caps;
  if (!caps.has(CpuCaps::kAVX)) {
    for (CpuCaps::Flag flag : {CpuCaps::kF16C, CpuCaps::kAVX2, CpuCaps::kFMA, CpuCaps::kAvxAndFma})
      options.set(flag, false);
  } else if (!caps.has(CpuCaps::kFMA)) {
    options.set(CpuCaps::kAvxAndFma, false);
  }
  return options;
}

std::unique_ptr<DenseMatrix> JitBackend::createMatrix(int rows, int columns, bool zeroFill, bool) {
  return std::make_unique<PortableMatrix>(this, rows, columns, zeroFill);
}

std::unique_ptr<VectorTensor> JitBackend::createVector(int size, bool zeroFill, bool) {
  return std::make_unique<JitVector>(this, size, zeroFill);
}

}  // namespace morvanta
