// The conversion routines of the half-precision and quantized matrices, at
// every tier, against scalar references.

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/jit/JitVector.h"
#include "support/HalfBits.h"
#include "support/JitTiers.h"
#include "support/KernelOracle.h"

namespace morvanta {
namespace {

// 64-byte-aligned storage for `count` values, rounded up to whole 64-byte lines.
template <typename T>
struct AlignedArray {
  // Runs no element constructors, so it suits plain number types, and the values must be written
  // before they are read.
  explicit AlignedArray(int count)
      : data(static_cast<T*>(alignedAlloc(64, sizeof(T) * static_cast<std::size_t>(count)))) {}
  ~AlignedArray() { alignedFree(data); }
  // A copy would free the same storage a second time.
  AlignedArray(const AlignedArray&) = delete;
  AlignedArray& operator=(const AlignedArray&) = delete;
  T* data;
};

// Rounds in the current mode, which the fixture sets to nearest even, and tests the limits before
// the cast because converting an out-of-range float to an integer is undefined.
std::int16_t referenceQuantize(float x, float scale) {
  const float rounded = std::nearbyint(x * scale);
  if (rounded >= 32767.0f) return 32767;
  if (rounded <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(rounded);
}

class JitConversions : public test::TierTest {
 protected:
  void SetUp() override {
    test::TierTest::SetUp();
    // The default: all exceptions masked, round to nearest even, no flushing.
    savedCsr_ = _mm_getcsr();
    // The vector conversions round as this register says, so the expected ties hold only with a
    // known setting.
    _mm_setcsr(0x1F80);
  }
  // The register belongs to the thread and would otherwise carry over into later tests.
  void TearDown() override { _mm_setcsr(savedCsr_); }

 private:
  // Starts at the default so that `TearDown` writes a valid value even if `SetUp` stops before
  // saving one.
  unsigned savedCsr_ = 0x1F80;
};

// The 1e10 and 3e38 inputs do not fit 32 bits either. The processor converts such values to the
// lowest integer whatever their sign, so without a limit beforehand a large positive input would
// end at -32768.
TEST_P(JitConversions, QuantizeSaturatesAndRoundsTiesToEven) {
  const std::vector<float> x = {40000.0f, -40000.0f, 2.5f,  3.5f,   -2.5f, 0.5f, 1.5f,
                                32767.4f, -32768.4f, 1e10f, -1e10f, 3e38f, 0.0f};
  const std::vector<std::int16_t> want = {32767, -32768, 2, 4, -2, 0, 2, 32767, -32768, 32767, -32768, 32767, 0};
  // 13 elements fill whole vectors at widths 4 and 8 and leave a tail at both.
  const int n = static_cast<int>(x.size());
  auto src = backend().createVector(n, false);
  test::setValues(*src, x);
  AlignedArray<std::int16_t> dst(n);
  backend().kernelCache().quantizeInput(n)(dst.data, src->readData(), 1.0f);
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(dst.data[i], want[static_cast<std::size_t>(i)]) << x[static_cast<std::size_t>(i)];
}

TEST_P(JitConversions, QuantizeMatchesTheReferenceAtEverySize) {
  auto sizes = test::kernelTestSizes();
  sizes.push_back(4099);  // long enough for the looped form at every width
  for (int n : sizes) {
    // Scaled by 0.75 these reach up to about 45,000 in size, so ordinary and saturated results are
    // mixed.
    const auto x = test::testValues(n, 7, -60000.0f, 60000.0f);
    auto src = backend().createVector(n, false);
    test::setValues(*src, x);
    AlignedArray<std::int16_t> dst(n);
    backend().kernelCache().quantizeInput(n)(dst.data, src->readData(), 0.75f);
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(dst.data[i], referenceQuantize(x[static_cast<std::size_t>(i)], 0.75f)) << "n=" << n << " i=" << i;
  }
}

TEST_P(JitConversions, ScaleOutputOverwritesOrAccumulates) {
  auto sizes = test::kernelTestSizes();
  sizes.push_back(4099);
  for (int n : sizes) {
    // `floor` below turns these into whole codes over the 16-bit range.
    const auto codes = test::testValues(n, 8, -32768.0f, 32768.0f);
    const auto steps = test::testValues(n, 9, -64.0f, 64.0f);
    const auto old = test::testValues(n, 10, -100.0f, 100.0f);
    AlignedArray<std::int16_t> src(n);
    auto scale = backend().createVector(n, false);
    auto dst = backend().createVector(n, false);
    std::vector<float> oldValues(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      // Checks with exact equality need exact arithmetic: code 32767 times 63/16 is 2,064,321
      // sixteenths, and adding up to 100 more still fits the 24 bits of a float.
      src.data[i] = static_cast<std::int16_t>(std::floor(codes[k]));
      // Sixteenths keep every product and sum exact, with or without FMA.
      scale->set(i, std::floor(steps[k]) / 16.0f);
      oldValues[k] = std::floor(old[k]) / 16.0f;
    }
    for (bool accumulate : {false, true}) {
      // Reset for each mode, since the first pass changed the vector. The overwriting mode also
      // starts from old values, so adding to them by mistake would show.
      test::setValues(*dst, oldValues);
      backend().kernelCache().scaleOutput(n, accumulate)(dst->writeData(), src.data, scale->readData());
      for (int i = 0; i < n; ++i) {
        const float product = static_cast<float>(src.data[i]) * scale->get(i);
        const float want = accumulate ? oldValues[static_cast<std::size_t>(i)] + product : product;
        ASSERT_EQ(dst->get(i), want) << "n=" << n << " accumulate=" << accumulate << " i=" << i;
      }
    }
  }
}

TEST_P(JitConversions, HalfLineFollowsTheExactHalfRule) {
  if (!caps().has(CpuCaps::kF16C)) GTEST_SKIP() << "tier " << cpuTierName(GetParam()) << " has no F16C";
  // Every 16-bit pattern once, including subnormals, infinities and NaNs.
  const int all = 65536;
  AlignedArray<std::uint16_t> halves(all);
  for (int i = 0; i < all; ++i) halves.data[i] = static_cast<std::uint16_t>(i);
  auto check = [&](int n, const std::uint16_t* line) {
    auto dst = backend().createVector(n, false);
    backend().kernelCache().halfLine(n)(dst->writeData(), line);
    for (int i = 0; i < n; ++i) {
      const float want = test::halfBitsToFloat(line[i]);
      const float got = dst->get(i);
      // A NaN compares unequal to itself, so only its being a NaN is checked and not its payload
      // bits.
      if (std::isnan(want))
        ASSERT_TRUE(std::isnan(got)) << "half 0x" << std::hex << line[i];
      else
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "half 0x" << std::hex << line[i] << " n=" << std::dec << n;
    }
  };
  check(all, halves.data);
  // Steps of 32 halves are 64 bytes, so each start keeps its line alignment. For n = 9 the start
  // is 873 * 32 = 27,936; the largest possible is 31,968, which leaves 33,568 values to read.
  for (int n : test::kernelTestSizes()) check(n, halves.data + (n * 97 % 1000) * 32);
}

MORVANTA_INSTANTIATE_TIERS(JitConversions);

}  // namespace
}  // namespace morvanta
