#pragma once

// The two GEMM kernel pairs as a test parameter, so every kernel test runs
// both on a machine that has AVX2/FMA.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/tensor/cpu/Gemm.h"
#include "engine/tensor/cpu/HostFeatures.h"

namespace morvanta::test {

enum class KernelPair { kPortable, kFma };

// The pair, or null when this processor cannot run it.
inline const GemmKernels* gemmKernelsFor(KernelPair pair) {
  if (pair == KernelPair::kPortable) return &portableGemmKernels();
  return hostSupportsAvx2Fma() ? &fmaGemmKernels() : nullptr;
}

inline std::string kernelPairName(const ::testing::TestParamInfo<KernelPair>& info) {
  return info.param == KernelPair::kPortable ? "Portable" : "Fma";
}

// How GoogleTest prints the parameter (test listings name it).
inline void PrintTo(KernelPair pair, std::ostream* out) {
  *out << (pair == KernelPair::kPortable ? "portable" : "fma");
}

// A test run once per kernel pair; skipped for a pair this processor lacks.
class KernelPairTest : public ::testing::TestWithParam<KernelPair> {
 protected:
  void SetUp() override {
    kernels_ = gemmKernelsFor(GetParam());
    if (kernels_ == nullptr) GTEST_SKIP() << "this processor has no AVX2/FMA";
  }
  const GemmKernels& kernels() const { return *kernels_; }

 private:
  const GemmKernels* kernels_ = nullptr;
};

#define MORVANTA_KERNEL_PAIRS \
  ::testing::Values(::morvanta::test::KernelPair::kPortable, ::morvanta::test::KernelPair::kFma)

}  // namespace morvanta::test
