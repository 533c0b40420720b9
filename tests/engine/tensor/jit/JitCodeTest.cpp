// The shape of the generated code: which instructions each tier uses, that
// every routine stays small for any size, and that no routine touches memory
// past its operands' padded capacity.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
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

// Checks the vector routines of the kernel cache through their text listings, their size in bytes
// and the memory they touch. The fixture turns each routine into a deferred request for one
// element count, so a test can switch on listings or read a counter before anything is generated.
// Requests for a size already seen are answered from the cache, which is why byte and kernel
// counts are compared before and after. Results are compared with the portable back end only for a
// million elements; the memory test relies on guarded allocations around small sizes.
class JitCode : public test::TierTest {
 protected:
  // One request per routine of the kernel tables for element count n.
  std::vector<std::function<void()>> routineRequests(int n) {
    // The requests hold this cache by reference and `n` by value, so they may outlive this call
    // but not the back end.
    JitKernelCache& cache = backend().kernelCache();
    std::vector<std::function<void()>> requests = {
        [&cache, n] { cache.sigmoid(n); },
        [&cache, n] { cache.tanh(n); },
        [&cache, n] { cache.relu(n); },
        [&cache, n] { cache.leakyRelu(n); },
        [&cache, n] { cache.softmax(n); },
        [&cache, n] { cache.softmaxCutoff(n); },
        [&cache, n] { cache.quantizeInput(n); },
        [&cache, n] { cache.scaleOutput(n, false); },
        [&cache, n] { cache.scaleOutput(n, true); },
        [&cache, n] { cache.addInto(n); },
        [&cache, n] { cache.add(n); },
        [&cache, n] { cache.mulInto(n); },
        [&cache, n] { cache.scale(n); },
        [&cache, n] { cache.mul(n); },
        [&cache, n] { cache.scaleAdd(n); },
    };
    // Only tiers with F16C have this routine. `routineCount` makes the same distinction and must
    // change together with this list.
    if (caps().has(CpuCaps::kF16C)) requests.push_back([&cache, n] { cache.halfLine(n); });
    return requests;
  }
  void generateAll(int n) {
    for (const auto& request : routineRequests(n)) request();
  }
  int routineCount() const { return caps().has(CpuCaps::kF16C) ? 16 : 15; }
};

TEST_P(JitCode, EachTierUsesOnlyItsInstructions) {
  JitKernelCache& cache = backend().kernelCache();
  // Must come before the first request, since the listings are collected as routines are
  // generated.
  cache.setListingEnabled(true);
  for (int n : {9, 1000, 4099}) generateAll(n);
  const auto listings = cache.takeListings();
  // 45 listings, or 48 with F16C. Equality shows that each size got its own routine and none was
  // answered from the cache.
  ASSERT_EQ(static_cast<int>(listings.size()), 3 * routineCount());

  // Each instruction line of a listing starts with its mnemonic.
  struct Line {
    std::string mnemonic, text;
  };
  std::vector<Line> lines;
  for (const auto& listing : listings) {
    std::istringstream stream(listing);
    std::string text;
    while (std::getline(stream, text)) {
      std::istringstream words(text);
      std::string mnemonic;
      // Extraction skips the indentation. A blank line leaves an empty mnemonic, which matches
      // none of the predicates below.
      words >> mnemonic;
      lines.push_back({mnemonic, text});
    }
  }
  auto count = [&](auto predicate) { return std::count_if(lines.begin(), lines.end(), predicate); };
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  auto startsWith = [](const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; };
  // `vbroadcastss` from memory is plain AVX, but its register form needs AVX2; the AVX tier is
  // held to using neither.
  const auto fmaOrAvx2 = [&](const Line& l) {
    return startsWith(l.mnemonic, "vfm") || startsWith(l.mnemonic, "vpbroadcast") || l.mnemonic == "vpermq" ||
           l.mnemonic == "vpermd" || l.mnemonic == "vbroadcastss";
  };
  // The register width decides: `vpmovsxwd` into an xmm register is fine on the AVX tier, into a
  // ymm register it counts.
  const auto integerYmm = [&](const Line& l) {
    // 256-bit integer instructions, which need AVX2 (vpermilps and vperm2f128 are AVX).
    return startsWith(l.mnemonic, "vp") && !startsWith(l.mnemonic, "vpermil") && l.mnemonic != "vperm2f128" &&
           l.text.find("ymm") != std::string::npos;
  };
  const auto hasMnemonic = [&](const char* m) { return count([&](const Line& l) { return l.mnemonic == m; }) > 0; };
  switch (GetParam()) {
    case CpuTier::kSse4:
      // VEX-encoded instructions have mnemonics starting with v, and a processor without AVX
      // cannot run them.
      EXPECT_EQ(count([&](const Line& l) { return startsWith(l.mnemonic, "v"); }), 0);
      EXPECT_EQ(count([](const Line& l) { return l.text.find("ymm") != std::string::npos; }), 0);
      // Sign extension from 16 to 32 bits is an SSE4.1 instruction, so its presence shows that the
      // tier uses what it has.
      EXPECT_TRUE(hasMnemonic("pmovsxwd"));
      break;
    case CpuTier::kAvx:
      EXPECT_EQ(count(fmaOrAvx2), 0);
      EXPECT_EQ(count(integerYmm), 0);
      // The AVX tier has no 256-bit integer instructions, so it handles 128-bit halves and joins
      // them with this one.
      EXPECT_TRUE(hasMnemonic("vinsertf128"));
      EXPECT_TRUE(hasMnemonic("vcvtph2ps"));
      // Clears the upper register halves, which avoids slow transitions when SSE code runs
      // afterwards.
      EXPECT_TRUE(hasMnemonic("vzeroupper"));
      break;
    case CpuTier::kAvx2:
      EXPECT_TRUE(hasMnemonic("vfmadd213ps"));
      EXPECT_TRUE(hasMnemonic("vfmadd231ps"));
      EXPECT_TRUE(hasMnemonic("vbroadcastss"));
      EXPECT_TRUE(hasMnemonic("vpermq"));
      EXPECT_TRUE(hasMnemonic("vzeroupper"));
      break;
  }
}

TEST_P(JitCode, RoutinesStayBoundedForAMillionElements) {
  const int n = 1000000;
  JitKernelCache& cache = backend().kernelCache();
  int index = 0;
  for (const auto& request : routineRequests(n)) {
    // The byte counter runs over the whole cache, so it is read around each request to measure one
    // routine alone.
    const auto bytesBefore = cache.generatedCodeBytes();
    request();
    const auto bytes = cache.generatedCodeBytes() - bytesBefore;
    // Zero bytes would mean that the routine came from the cache and was not measured.
    EXPECT_GT(bytes, 0) << "routine " << index;
    // 65,536 bytes for 1,000,000 elements leaves no room for code that is written out element by
    // element.
    EXPECT_LE(bytes, 64 * 1024) << "routine " << index;
    ++index;
  }
  // Asking for all routines again must add none, as each one is cached under its size.
  const auto generated = cache.kernelsGenerated();
  generateAll(n);
  EXPECT_EQ(cache.kernelsGenerated(), generated);
  // The looped form computes what the oracle does.
  PortableBackend oracle;
  for (const auto& c : test::routineCases()) {
    const auto a = test::testValues(n, 11, c.lo, c.hi), b = test::testValues(n, 12, c.lo, c.hi);
    auto ja = backend().createVector(n, false), jb = backend().createVector(n, false),
         jd = backend().createVector(n, true);
    auto pa = oracle.createVector(n, false), pb = oracle.createVector(n, false), pd = oracle.createVector(n, true);
    test::setValues(*ja, a), test::setValues(*pa, a), test::setValues(*jb, b), test::setValues(*pb, b);
    // The same case runs on both back ends; the vectors passed in decide whose implementation is
    // used.
    c.run(*ja, *jb, *jd);
    c.run(*pa, *pb, *pd);
    // A million probabilities are each below 1e-4.
    auto same = [&](int i) {
      return c.match == test::Match::kSoftmax ? std::fabs(jd->get(i) - pd->get(i)) <= 1e-5f
                                              : test::matchesOracle(c.match, jd->get(i), pd->get(i));
    };
    // A step of 997 is odd, so the samples fall on each lane of a vector in turn. The last one is
    // 997 * 1003 = 999,991, which is why the final element is checked separately.
    for (int i = 0; i < n; i += 997) ASSERT_TRUE(same(i)) << c.name << " i=" << i;
    ASSERT_TRUE(same(n - 1)) << c.name;
  }
}

TEST_P(JitCode, NoRoutineReadsOrWritesPastThePaddedCapacity) {
  // Has to exist before the vectors are created, so that their buffers come from guarded memory.
  test::GuardedAllocations guarded;
  JitKernelCache& cache = backend().kernelCache();
  for (int n : test::kernelTestSizes()) {
    {
      auto a = backend().createVector(n, true), b = backend().createVector(n, true),
           d = backend().createVector(n, true);
      for (const auto& c : test::routineCases()) c.run(*a, *b, *d);
      // Two bytes per code. The allocator rounds up to whole 64-byte lines, and that rounded size
      // is what the routines may touch.
      auto* codes = static_cast<std::int16_t*>(alignedAlloc(64, 2 * static_cast<std::size_t>(n)));
      ASSERT_NE(codes, nullptr);
      // Runs before `scaleOutput` because it fills the codes which that routine reads.
      cache.quantizeInput(n)(codes, a->readData(), 1.0f);
      cache.scaleOutput(n, false)(d->writeData(), codes, b->readData());
      cache.scaleOutput(n, true)(d->writeData(), codes, b->readData());
      alignedFree(codes);
      if (caps().has(CpuCaps::kF16C)) {
        auto* halves = static_cast<std::uint16_t*>(alignedAlloc(64, 2 * static_cast<std::size_t>(n)));
        ASSERT_NE(halves, nullptr);
        for (int i = 0; i < n; ++i) halves[i] = 0x3C00;  // 1.0
        cache.halfLine(n)(d->writeData(), halves);
        // The last element lies in the tail, so this shows that the conversion reached the end as
        // well as staying in bounds.
        EXPECT_EQ(d->get(n - 1), 1.0f);
        alignedFree(halves);
      }
    }
    // The inner scope has released the vectors by now, so a block still alive here was leaked.
    ASSERT_EQ(test::GuardedAllocations::liveBlocks(), 0u);
  }
}

MORVANTA_INSTANTIATE_TIERS(JitCode);

}  // namespace
}  // namespace morvanta
