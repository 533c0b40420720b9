// Processor detection, tier masking and the construction of JitBackend.

#include <gtest/gtest.h>

#include "engine/tensor/jit/CpuCaps.h"
#include "engine/tensor/jit/JitBackend.h"

namespace morvanta {
namespace {

using F = CpuCaps;

// Builds a record from a default one, so flags not listed stay clear and the cache words keep
// their defaults.
CpuCaps capsWith(std::initializer_list<CpuCaps::Flag> flags) {
  CpuCaps caps;
  for (CpuCaps::Flag flag : flags) caps.set(flag, true);
  return caps;
}

// Compares the detected flags with an independent source, the compiler's run-time queries.
TEST(CpuCaps, DetectionAgreesWithTheCompilersCpuQueries) {
  // Fills the processor data that the `__builtin_cpu_supports` calls below read.
  __builtin_cpu_init();
  CpuCaps caps;
  detectCpuCaps(caps, true);
  // The builtin returns an int that need not be 1 when the feature is present, so it is reduced to
  // a bool before comparing.
  EXPECT_EQ(caps.has(F::kF16C), __builtin_cpu_supports("f16c") != 0);
  EXPECT_EQ(caps.has(F::kSSSE3), __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(caps.has(F::kAVX), __builtin_cpu_supports("avx") != 0);
  EXPECT_EQ(caps.has(F::kAVX2), __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(caps.has(F::kFMA), __builtin_cpu_supports("fma") != 0);
  EXPECT_EQ(caps.has(F::kSSE41), __builtin_cpu_supports("sse4.1") != 0);
  // The compiler has no query for the combined flag, so it is checked against its two parts.
  EXPECT_EQ(caps.has(F::kAvxAndFma), caps.has(F::kAVX) && caps.has(F::kFMA));
  // Linux has no translation query: never translated, SSSE3 never cleared for it.
  EXPECT_FALSE(processRunsTranslated());
  // Byte 7 is the `kTranslated` flag, the one that sits at bit 56 of the option word.
  EXPECT_EQ(caps.flags[7], 0);
  EXPECT_EQ(caps.cacheWordLow, 4);
  EXPECT_EQ(caps.cacheWordHigh, 1);
  EXPECT_EQ(hostCpuCaps(), caps);
}

TEST(CpuCaps, DisabledDetectionLeavesAClearRecord) {
  // Flags and a cache word are set beforehand, so the test sees that disabled detection resets the
  // record and does not just leave it alone.
  CpuCaps caps = capsWith({F::kAVX, F::kFMA});
  caps.cacheWordLow = 9;
  detectCpuCaps(caps, false);
  EXPECT_EQ(caps, CpuCaps{});
  EXPECT_EQ(caps.optionWord(), 0u);
  // The low cache word fills the lower 32 bits and the high one the upper 32: 4 and 1 give
  // 4294967300.
  EXPECT_EQ(caps.secondWord(), 4u | (1ull << 32));
}

TEST(CpuCaps, OptionWordKeepsFlagIInByteI) {
  const CpuCaps caps = capsWith({F::kSSSE3, F::kFMA, F::kTranslated});
  // A flag with index i sets bit 8 * i, so indices 1, 4 and 7 give bits 8, 32 and 56.
  EXPECT_EQ(caps.optionWord(), (1ull << 8) | (1ull << 32) | (1ull << 56));
  EXPECT_EQ(CpuCaps::fromOptionWord(caps.optionWord()), caps);
}

// One row of the table below: `record` goes into the constructor, while `options` and
// `packedWeights` are what must come out.
struct ConstructionCase {
  const char* name;
  CpuCaps record;
  CpuCaps options;
  bool packedWeights;
};

// The rules only ever clear flags. A record with AVX and FMA but without the combined flag does
// not gain it, and so gets no packed weights either.
TEST(JitBackend, ConstructionRulesForTheOptionBytes) {
  const std::vector<ConstructionCase> cases = {
      {"no AVX clears F16C, AVX2, FMA and AVX+FMA",
       capsWith({F::kF16C, F::kSSSE3, F::kAVX2, F::kFMA, F::kSSE41, F::kAvxAndFma}), capsWith({F::kSSSE3, F::kSSE41}),
       false},
      {"AVX without FMA clears AVX+FMA", capsWith({F::kF16C, F::kAVX, F::kAVX2, F::kAvxAndFma}),
       capsWith({F::kF16C, F::kAVX, F::kAVX2}), false},
      {"AVX with FMA keeps AVX+FMA", capsWith({F::kAVX, F::kFMA, F::kAvxAndFma}),
       capsWith({F::kAVX, F::kFMA, F::kAvxAndFma}), true},
      {"AVX+FMA is not made up", capsWith({F::kAVX, F::kFMA}), capsWith({F::kAVX, F::kFMA}), false},
      {"empty record", CpuCaps{}, CpuCaps{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rule is checked by itself first, then through a constructed back end, so a failure tells
    // a wrong rule from a wrong use of it.
    EXPECT_EQ(JitBackend::optionsFor(c.record), c.options);
    JitBackend backend(c.record);
    EXPECT_EQ(backend.options(), c.options);
    EXPECT_EQ(backend.kernelCache().optionWord(), c.options.optionWord());
    // The second word comes straight from the record; only the option word goes through the
    // clearing rules.
    EXPECT_EQ(backend.kernelCache().secondWord(), c.record.secondWord());
    // Packed weights are on only in the case where the combined AVX+FMA flag survives.
    EXPECT_EQ(backend.packedWeightsEnabled(), c.packedWeights);
  }
}

TEST(JitBackend, SeedsNamesAndCreates) {
  JitBackend backend;
  EXPECT_STREQ(backend.backendName(), "asmjit");
  EXPECT_EQ(backend.random().state(), 1u);
  // 0, 2^31 - 1 and twice 2^31 - 1 all leave remainder 0 modulo 2^31 - 1. Such a seed becomes 1,
  // because a multiplicative generator would stay at 0 for good.
  for (std::uint64_t seed : {0ull, 2147483647ull, 4294967294ull}) {
    backend.seedRandom(seed);
    EXPECT_EQ(backend.random().state(), 1u) << seed;
  }
  // One above the modulus: the state is 1 here as the true remainder, not as a replacement for 0.
  backend.seedRandom(2147483648ull);
  EXPECT_EQ(backend.random().state(), 1u);
  backend.seedRandom(12345);
  EXPECT_EQ(backend.random().state(), 12345u);

  auto matrix = backend.createMatrix(3, 4, true, true);
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(matrix->rows(), 3);
  EXPECT_EQ(matrix->columns(), 4);
  EXPECT_EQ(matrix->backend(), &backend);
  auto vector = backend.createVector(5, true);
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(vector->backend(), &backend);
  EXPECT_EQ(vector->toVector(), std::vector<float>(5, 0.0f));
}

// Masking clears what lies above a tier, and gives no value when the processor lacks something the
// tier needs.
TEST(CpuTiers, MaskingOnlyRemovesFeatures) {
  const CpuCaps full = capsWith({F::kF16C, F::kSSSE3, F::kAVX, F::kAVX2, F::kFMA, F::kSSE41, F::kAvxAndFma});
  EXPECT_EQ(maskCaps(full, CpuTier::kSse4), capsWith({F::kSSSE3, F::kSSE41}));
  // The AVX tier keeps F16C but drops AVX2, FMA and the combined flag.
  EXPECT_EQ(maskCaps(full, CpuTier::kAvx), capsWith({F::kF16C, F::kSSSE3, F::kAVX, F::kSSE41}));
  EXPECT_EQ(maskCaps(full, CpuTier::kAvx2), full);

  // A processor with AVX but neither AVX2 nor FMA offers the two lower tiers.
  const CpuCaps avxOnly = capsWith({F::kF16C, F::kSSSE3, F::kAVX, F::kSSE41});
  EXPECT_EQ(maskCaps(avxOnly, CpuTier::kAvx2), std::nullopt);
  EXPECT_EQ(maskCaps(avxOnly, CpuTier::kAvx), avxOnly);
  EXPECT_EQ(highestCpuTier(avxOnly), CpuTier::kAvx);
  // SSSE3 without SSE4.1 is not enough for even the lowest tier, so no highest tier exists either.
  EXPECT_EQ(maskCaps(capsWith({F::kSSSE3}), CpuTier::kSse4), std::nullopt);
  EXPECT_EQ(highestCpuTier(capsWith({F::kSSSE3})), std::nullopt);

  for (CpuTier tier : {CpuTier::kSse4, CpuTier::kAvx, CpuTier::kAvx2}) {
    const auto masked = maskCaps(hostCpuCaps(), tier);
    // What the host offers varies, so tiers it lacks are skipped instead of failing.
    if (!masked) continue;
    for (int i = 0; i < CpuCaps::kFlagCount; ++i) EXPECT_LE(masked->flags[i], hostCpuCaps().flags[i]);
    // After masking, the chosen tier is the highest one left, even on a host that offers more.
    EXPECT_EQ(highestCpuTier(*masked), tier);
  }
}

TEST(CpuTiers, SelectionByName) {
  const CpuCaps avxOnly = capsWith({F::kF16C, F::kSSSE3, F::kAVX, F::kSSE41});
  EXPECT_EQ(parseCpuTier("avx2"), CpuTier::kAvx2);
  // Names are matched with their case.
  EXPECT_EQ(parseCpuTier("AVX"), std::nullopt);

  // A null name means no request: the record stays whole, the label is the highest tier on offer
  // and no message is given.
  const auto host = selectCpuTier(avxOnly, nullptr);
  EXPECT_EQ(host.caps, avxOnly);
  EXPECT_EQ(host.tierLabel, "avx");
  EXPECT_TRUE(host.message.empty());

  const auto lower = selectCpuTier(avxOnly, "sse4");
  EXPECT_EQ(lower.caps, capsWith({F::kSSSE3, F::kSSE41}));
  EXPECT_EQ(lower.tierLabel, "sse4");

  // A known tier that the processor lacks falls back to the unmasked record, and the message
  // reports it.
  const auto missing = selectCpuTier(avxOnly, "avx2");
  EXPECT_EQ(missing.caps, avxOnly);
  EXPECT_NE(missing.message.find("lacks tier avx2"), std::string::npos);

  // An unknown name falls back in the same way; only the message tells the two cases apart.
  const auto unknown = selectCpuTier(avxOnly, "avx512");
  EXPECT_EQ(unknown.caps, avxOnly);
  EXPECT_NE(unknown.message.find("unknown tier"), std::string::npos);
  EXPECT_EQ(describeCpuFlags(avxOnly), "f16c ssse3 avx sse4.1");
  EXPECT_EQ(describeCpuFlags(CpuCaps{}), "none");
}

}  // namespace
}  // namespace morvanta
