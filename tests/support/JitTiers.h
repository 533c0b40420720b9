#pragma once

// Runs a test once per instruction-set tier with a JitBackend built from the
// host's capabilities masked to that tier. A tier the host lacks is skipped
// with a message, never failed.

#include <gtest/gtest.h>

#include <memory>

#include "engine/tensor/jit/CpuCaps.h"
#include "engine/tensor/jit/JitBackend.h"

namespace morvanta::test {

class TierTest : public ::testing::TestWithParam<CpuTier> {
 protected:
  void SetUp() override {
    const auto caps = maskCaps(hostCpuCaps(), GetParam());
    if (!caps) GTEST_SKIP() << "this processor lacks tier " << cpuTierName(GetParam());
    caps_ = *caps;
    backend_ = std::make_unique<JitBackend>(caps_);
  }

  JitBackend& backend() { return *backend_; }
  const CpuCaps& caps() const { return caps_; }
  // Floats per register of the generated routines at this tier.
  int lanes() const { return caps_.has(CpuCaps::kAVX) ? 8 : 4; }

 private:
  CpuCaps caps_;
  std::unique_ptr<JitBackend> backend_;
};

inline std::string tierTestName(const ::testing::TestParamInfo<CpuTier>& info) { return cpuTierName(info.param); }

}  // namespace morvanta::test

#define MORVANTA_INSTANTIATE_TIERS(suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(                                                                                 \
      Tiers, suite,                                                                                         \
      ::testing::Values(::morvanta::CpuTier::kSse4, ::morvanta::CpuTier::kAvx, ::morvanta::CpuTier::kAvx2), \
      ::morvanta::test::tierTestName)
