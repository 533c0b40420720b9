// The shape of the generated code: which instructions each tier uses, that
// every routine stays small for any size, and that no routine touches memory
// past its operands' padded capacity.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>

#include "RoutineCases.h"
#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/jit/KernelGenerators.h"
#include "support/GuardedAllocations.h"
#include "support/JitTiers.h"
#include "support/KernelOracle.h"

namespace morvanta {
namespace {

class JitCode : public test::TierTest {
 protected:
  // Generates every routine of the kernel tables for element count n.
  void generateAll(int n) {
    JitKernelCache& cache = backend().kernelCache();
    cache.sigmoid(n), cache.tanh(n), cache.relu(n), cache.leakyRelu(n), cache.softmax(n), cache.softmaxCutoff(n);
    cache.quantizeInput(n), cache.scaleOutput(n, false), cache.scaleOutput(n, true);
    cache.addInto(n), cache.add(n), cache.mulInto(n), cache.scale(n), cache.mul(n), cache.scaleAdd(n);
    if (caps().has(CpuCaps::kF16C)) cache.halfLine(n);
  }
  int routineCount() const { return caps().has(CpuCaps::kF16C) ? 16 : 15; }
};

TEST_P(JitCode, EachTierUsesOnlyItsInstructions) {
  JitKernelCache& cache = backend().kernelCache();
  cache.setListingEnabled(true);
  for (int n : {9, 1000, 4099}) generateAll(n);
  const auto listings = cache.takeListings();
  ASSERT_EQ(static_cast<int>(listings.size()), 3 * routineCount());

  // An instruction line starts with its mnemonic after optional spaces.
  const std::regex vexInstruction(R"((^|\n)\s*v[a-z0-9]+ )");
  const std::regex fmaOrAvx2(R"((^|\n)\s*(vfmadd|vfmsub|vpermq|vpbroadcast|vbroadcastss|vpermd)[a-z0-9]* )");
  const std::regex integerYmm(R"((^|\n)\s*(vpackssdw|vpmovsxwd|vcvtps2dq|vcvtdq2ps|vmovdqa) ymm)");
  std::string all;
  for (const auto& listing : listings) all += listing;
  switch (GetParam()) {
    case CpuTier::kSse4:
      EXPECT_FALSE(std::regex_search(all, vexInstruction)) << all.substr(0, 4000);
      EXPECT_EQ(all.find("ymm"), std::string::npos);
      break;
    case CpuTier::kAvx:
      EXPECT_FALSE(std::regex_search(all, fmaOrAvx2));
      EXPECT_FALSE(std::regex_search(all, integerYmm));
      EXPECT_NE(all.find("vzeroupper"), std::string::npos);
      break;
    case CpuTier::kAvx2:
      EXPECT_NE(all.find("vfmadd"), std::string::npos);
      EXPECT_NE(all.find("vbroadcastss"), std::string::npos);
      EXPECT_NE(all.find("vzeroupper"), std::string::npos);
      break;
  }
}

TEST_P(JitCode, RoutinesStayBoundedForAMillionElements) {
  const int n = 1000000;
  JitKernelCache& cache = backend().kernelCache();
  for (int pass = 0; pass < 2; ++pass) {
    const auto generatedBefore = cache.kernelsGenerated();
    const auto bytesBefore = cache.generatedCodeBytes();
    generateAll(n);
    const auto generated = cache.kernelsGenerated() - generatedBefore;
    EXPECT_EQ(generated, pass == 0 ? routineCount() : 0);
    if (generated > 0) {
      EXPECT_LE((cache.generatedCodeBytes() - bytesBefore) / generated, 64 * 1024);
    }
  }
  // The looped form computes what the oracle does.
  PortableBackend oracle;
  for (const auto& c : test::routineCases()) {
    const auto a = test::testValues(n, 11, c.lo, c.hi), b = test::testValues(n, 12, c.lo, c.hi);
    auto ja = backend().createVector(n, false), jb = backend().createVector(n, false),
         jd = backend().createVector(n, true);
    auto pa = oracle.createVector(n, false), pb = oracle.createVector(n, false), pd = oracle.createVector(n, true);
    test::setValues(*ja, a), test::setValues(*pa, a), test::setValues(*jb, b), test::setValues(*pb, b);
    c.run(*ja, *jb, *jd);
    c.run(*pa, *pb, *pd);
    // A million probabilities are each below 1e-4.
    auto same = [&](int i) {
      return c.match == test::Match::kSoftmax ? std::fabs(jd->get(i) - pd->get(i)) <= 1e-5f
                                              : test::matchesOracle(c.match, jd->get(i), pd->get(i));
    };
    for (int i = 0; i < n; i += 997) ASSERT_TRUE(same(i)) << c.name << " i=" << i;
    ASSERT_TRUE(same(n - 1)) << c.name;
  }
}

TEST_P(JitCode, NoRoutineReadsOrWritesPastThePaddedCapacity) {
  test::GuardedAllocations guarded;
  JitKernelCache& cache = backend().kernelCache();
  for (int n : test::kernelTestSizes()) {
    {
      auto a = backend().createVector(n, true), b = backend().createVector(n, true),
           d = backend().createVector(n, true);
      for (const auto& c : test::routineCases()) c.run(*a, *b, *d);
      auto* codes = static_cast<std::int16_t*>(alignedAlloc(64, 2 * static_cast<std::size_t>(n)));
      ASSERT_NE(codes, nullptr);
      cache.quantizeInput(n)(codes, a->readData(), 1.0f);
      cache.scaleOutput(n, false)(d->writeData(), codes, b->readData());
      cache.scaleOutput(n, true)(d->writeData(), codes, b->readData());
      alignedFree(codes);
      if (caps().has(CpuCaps::kF16C)) {
        auto* halves = static_cast<std::uint16_t*>(alignedAlloc(64, 2 * static_cast<std::size_t>(n)));
        ASSERT_NE(halves, nullptr);
        for (int i = 0; i < n; ++i) halves[i] = 0x3C00;  // 1.0
        cache.halfLine(n)(d->writeData(), halves);
        EXPECT_EQ(d->get(n - 1), 1.0f);
        alignedFree(halves);
      }
    }
    ASSERT_EQ(test::GuardedAllocations::liveBlocks(), 0u);
  }
}

MORVANTA_INSTANTIATE_TIERS(JitCode);

}  // namespace
}  // namespace morvanta
