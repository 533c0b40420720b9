// Every generated element-wise, activation and softmax routine at every tier
// against the portable back end, for element counts 1 to 80 and a few large
// ones (straight-line and looped code alike).

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "RoutineCases.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "support/JitTiers.h"
#include "support/KernelOracle.h"

namespace morvanta {
namespace {

using test::Match;

// Runs each generated vector routine on JIT vectors and compares the result with the portable back
// end, element by element, under the match rule that each routine case carries. Softmax is checked
// against a model of its polynomial exponential instead, because that polynomial differs
// measurably from the true one. Further tests cover register padding, extreme inputs and operands
// that share one vector. The fixture runs them per tier, while the last test builds its own back
// end from an empty capability record.
class JitRoutines : public test::TierTest {};

constexpr auto matches = test::matchesOracle;

TEST_P(JitRoutines, EveryRoutineMatchesTheOracle) {
  PortableBackend oracle;
  for (const auto& c : test::routineCases()) {
    for (int n : test::kernelTestSizes()) {
      // Different seeds keep the two operands apart, so a routine that read the first one twice
      // would be noticed. The range comes from the case, which limits inputs to what the routine
      // is compared on.
      auto a = test::testValues(n, 1, c.lo, c.hi), b = test::testValues(n, 2, c.lo, c.hi);
      // Both destinations start with the same old values, so routines that add to their
      // destination can be compared as well as those that overwrite it.
      const auto old = test::testValues(n, 3, c.lo, c.hi);
      // Both signed zeros are planted only where the range goes below zero; other cases keep the
      // values drawn from their own range.
      if (c.lo < 0) {
        a[0] = 0.0f;
        if (n > 1) a[1] = -0.0f;
      }
      auto ja = backend().createVector(n, false), jb = backend().createVector(n, false);
      auto jd = backend().createVector(n, false);
      auto pa = oracle.createVector(n, false), pb = oracle.createVector(n, false), pd = oracle.createVector(n, false);
      test::setValues(*ja, a), test::setValues(*pa, a);
      test::setValues(*jb, b), test::setValues(*pb, b);
      test::setValues(*jd, old), test::setValues(*pd, old);
      c.run(*ja, *jb, *jd);
      c.run(*pa, *pb, *pd);
      for (int i = 0; i < n; ++i) {
        if (!matches(c.match, jd->get(i), pd->get(i))) {
          ADD_FAILURE() << c.name << " n=" << n << " element " << i << ": got " << jd->get(i) << ", oracle "
                        << pd->get(i) << " (input " << a[static_cast<std::size_t>(i)] << ")";
          // One report for each routine and size is enough. The loops go on, so a single run still
          // shows which other sizes fail.
          break;
        }
      }
      EXPECT_EQ(ja->toVector(), a) << c.name << " changed its source";
    }
  }
}

TEST_P(JitRoutines, SoftmaxFollowsItsPolynomialExponentialAndSumsToOne) {
  for (int n : test::kernelTestSizes()) {
    const auto x = test::testValues(n, 4, -8.0f, 8.0f);
    auto src = backend().createVector(n, false), dst = backend().createVector(n, false);
    test::setValues(*src, x);
    src->softmax(*dst);
    // The model uses the same polynomial as the routine. Against std::exp, elements far below the
    // maximum would differ by much more than the tolerance.
    const auto model = test::polynomialSoftmax(x);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      const double got = dst->get(i), want = model[static_cast<std::size_t>(i)];
      sum += got;
      // The relative part follows the size of the probability and the small absolute part covers
      // values close to zero: for 0.01 the allowed error is about 1e-5.
      ASSERT_NEAR(got, want, 1e-3 * want + 1e-9) << "n=" << n << " element " << i;
    }
    EXPECT_NEAR(sum, 1.0, 1e-3) << "n=" << n;

    // Mode 1 normalises exactly like mode 0, then zeroes what lies below
    // clip x the largest probability and returns the kept sum.
    for (float clip : {0.0f, 0.05f, 0.5f, 1.0f}) {
      auto cut = backend().createVector(n, false);
      // The input is the same src, so dst still holds the uncut probabilities that the expected
      // values are taken from.
      const float kept = src->softmaxWithCutoff(*cut, clip);
      float largest = 0.0f;
      for (int i = 0; i < n; ++i) largest = std::max(largest, dst->get(i));
      const float threshold = largest * clip;
      double expectedKept = 0.0;
      for (int i = 0; i < n; ++i) {
        const float p = dst->get(i);
        // The bound is inclusive. With a largest probability of 0.4 and clip 0.5 the threshold is
        // 0.2: an element of exactly 0.2 stays and one of 0.19 becomes 0. Clip 0 keeps everything.
        const float want = p >= threshold ? p : 0.0f;
        expectedKept += want;
        // Exact equality means that kept elements are not scaled up again after the cut.
        ASSERT_EQ(cut->get(i), want) << "n=" << n << " clip=" << clip << " element " << i;
      }
      // The returned sum is a float and may be added up in another order than this double sum,
      // hence a tolerance here and not above.
      EXPECT_NEAR(kept, expectedKept, 1e-5 + 1e-5 * expectedKept) << "n=" << n << " clip=" << clip;
    }
  }
}

TEST_P(JitRoutines, SoftmaxEdgeCases) {
  const auto run = [&](const std::vector<float>& x) {
    auto src = backend().createVector(static_cast<int>(x.size()), false);
    auto dst = backend().createVector(static_cast<int>(x.size()), false);
    test::setValues(*src, x);
    src->softmax(*dst);
    return dst->toVector();
  };
  // Equal inputs must share the total equally. The sizes 7, 8 and 9 lie on both sides of a full
  // group of eight lanes.
  for (int n : {1, 4, 7, 8, 9, 64, 100}) {
    for (float p : run(std::vector<float>(static_cast<std::size_t>(n), 3.25f))) EXPECT_NEAR(p, 1.0f / n, 1e-3f / n);
  }
  // Anything more than 12 below the maximum weighs as one exactly 12 below.
  const double atTwelve = std::pow(1.0 - 12 * 0.0623992 + 144 * 0.0018032, 16);
  // The base is 1 - 0.7487904 + 0.2596608 = 0.5108704, and its 16th power is about 2.15e-5. The
  // true e^-12 is about 6.1e-6, so the polynomial has to be the yardstick here.
  EXPECT_NEAR(atTwelve, 2.15e-5, 0.01e-5);
  const auto far = run({0.0f, -12.0f, -20.0f, -1000.0f});
  // Dividing by the first element cancels the common sum and leaves the bare weight.
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(far[i] / far[0], atTwelve, 1e-3 * atTwelve) << i;
  const auto near = run({0.0f, -1.0f});
  // The polynomial gives 0.939404^16 = 0.367823, while e^-1 is 0.367879. The tolerance is narrower
  // than that gap, so an exact exponential would fail.
  EXPECT_NEAR(near[1] / near[0], 0.367823, 2e-5);

  auto src = backend().createVector(5, false), dst = backend().createVector(5, false);
  // The maximum 4 appears twice, which lets the clip of 1 below show that ties are all kept.
  test::setValues(*src, {1.0f, 4.0f, 2.0f, 4.0f, -3.0f});
  EXPECT_NEAR(src->softmaxWithCutoff(*dst, 0.0f), 1.0f, 1e-3f);
  for (float p : dst->toVector()) EXPECT_GT(p, 0.0f);
  // clip 1 keeps exactly the elements equal to the largest probability.
  const float kept = src->softmaxWithCutoff(*dst, 1.0f);
  const auto cut = dst->toVector();
  EXPECT_EQ(cut[0], 0.0f);
  EXPECT_EQ(cut[2], 0.0f);
  EXPECT_EQ(cut[4], 0.0f);
  // The weights are roughly 1, 1, 0.135, 0.05 and 0.001, so each maximum gets about 0.46 and the
  // kept sum is about 0.91, not 1.
  EXPECT_GT(cut[1], 0.4f);
  EXPECT_EQ(cut[1], cut[3]);
  EXPECT_NEAR(kept, cut[1] + cut[3], 1e-6f);
}

TEST_P(JitRoutines, SoftmaxTailLanesTakeNoPartAndPaddingBecomesZero) {
  // Nine elements leave a partly used last register at 4 and at 8 lanes, and their storage of 64
  // bytes has room for 16 floats.
  const int n = 9;
  const auto x = test::testValues(n, 5, -3.0f, 3.0f);
  std::vector<float> results[2];
  for (int variant = 0; variant < 2; ++variant) {
    auto src = backend().createVector(n, true), dst = backend().createVector(n, false);
    test::setValues(*src, x);
    // Values in the source's padding that would win the maximum and the sum.
    if (variant == 1)
      for (int i = n; i < 16; ++i) src->writeData()[i] = 1e30f;
    // Nonzero values in the destination's padding make sure that the zeros found below were
    // written by the softmax.
    for (int i = n; i < 16; ++i) dst->writeData()[i] = 7.0f;
    src->softmax(*dst);
    results[variant] = dst->toVector();
    // Rounds 9 up to whole registers: 12 with 4 lanes, 16 with 8. Padding beyond the last register
    // used is not checked.
    const int registerEnd = (n + lanes() - 1) / lanes() * lanes();
    for (int i = n; i < registerEnd; ++i) EXPECT_EQ(dst->readData()[i], 0.0f) << "padding lane " << i;
  }
  // The huge padding values of the second variant must not change a single result, so the spare
  // lanes have to be masked out before the maximum and the sum are taken.
  EXPECT_EQ(results[0], results[1]);
}

TEST_P(JitRoutines, SmoothActivationsStayFiniteAndBoundedForEveryFiniteInput) {
  const float maximum = std::numeric_limits<float>::max();
  // 1e19 squared is 1e38 and fits a float, while 1.9e19 squared is about 3.6e38 and overflows. The
  // list therefore has inputs on both sides of the point where an x * x inside a routine would
  // become infinite.
  const std::vector<float> x = {1e19f,   -1e19f, 1.9e19f, -1.9e19f, 1e30f, -1e30f, maximum, -maximum,    100.0f,
                                -100.0f, 20.5f,  -20.5f,  1e5f,     -1e5f, 1e-30f, -1e-30f, FLT_TRUE_MIN};
  const int n = static_cast<int>(x.size());
  auto src = backend().createVector(n, false), dst = backend().createVector(n, false);
  test::setValues(*src, x);
  src->hyperbolicTangent(*dst);
  for (int i = 0; i < n; ++i) {
    const float y = dst->get(i);
    // Checked first and with ASSERT, so that an infinity or NaN is reported with its input before
    // any distance is computed.
    ASSERT_TRUE(std::isfinite(y)) << "tanh(" << x[static_cast<std::size_t>(i)] << ")";
    EXPECT_NEAR(y, std::tanh(x[static_cast<std::size_t>(i)]), 1.5e-3f) << x[static_cast<std::size_t>(i)];
  }
  src->logisticSigmoid(*dst);
  for (int i = 0; i < n; ++i) {
    const float y = dst->get(i);
    // In double, exp of a huge positive argument is infinity and the quotient is then 0, so the
    // expected value stays finite for the most negative inputs too.
    const double want = 1.0 / (1.0 + std::exp(-static_cast<double>(x[static_cast<std::size_t>(i)])));
    ASSERT_TRUE(std::isfinite(y)) << "sigmoid(" << x[static_cast<std::size_t>(i)] << ")";
    EXPECT_NEAR(y, want, 1.5e-3) << x[static_cast<std::size_t>(i)];
  }
}

TEST_P(JitRoutines, OperationsWorkInPlace) {
  PortableBackend oracle;
  for (const auto& c : test::routineCases()) {
    // 21 elements are five registers of four and one over, or two of eight and five over, so the
    // sharing is tested in full and partial registers.
    const int n = 21;
    const auto a = test::testValues(n, 6, c.lo, c.hi);
    auto ja = backend().createVector(n, false);
    auto pa = oracle.createVector(n, false);
    test::setValues(*ja, a), test::setValues(*pa, a);
    // One vector serves as both sources and as destination. A routine that stored a lane before
    // its last read of that lane would differ from the oracle.
    c.run(*ja, *ja, *ja);
    c.run(*pa, *pa, *pa);
    for (int i = 0; i < n; ++i) ASSERT_TRUE(matches(c.match, ja->get(i), pa->get(i))) << c.name << " element " << i;
  }
}

MORVANTA_INSTANTIATE_TIERS(JitRoutines);

// A record with no flags at all gives plain SSE2 code, which every x86-64
// processor runs.
TEST(JitBaseline, AnEmptyRecordStillComputesEveryRoutine) {
  JitBackend backend(CpuCaps{});
  PortableBackend oracle;
  for (const auto& c : test::routineCases()) {
    for (int n : {1, 5, 9, 64, 1000}) {
      const auto a = test::testValues(n, 13, c.lo, c.hi), b = test::testValues(n, 14, c.lo, c.hi);
      // Here the destinations start from zero on both sides, so accumulating routines still have a
      // defined start.
      auto ja = backend.createVector(n, false), jb = backend.createVector(n, false), jd = backend.createVector(n, true);
      auto pa = oracle.createVector(n, false), pb = oracle.createVector(n, false), pd = oracle.createVector(n, true);
      test::setValues(*ja, a), test::setValues(*pa, a), test::setValues(*jb, b), test::setValues(*pb, b);
      c.run(*ja, *jb, *jd);
      c.run(*pa, *pb, *pd);
      for (int i = 0; i < n; ++i) ASSERT_TRUE(matches(c.match, jd->get(i), pd->get(i))) << c.name << " n=" << n;
    }
  }
  // 16-bit values widen without SSE4.1's pmovsxwd.
  const int n = 13;
  // The list holds both ends of the 16-bit range and -1, which would turn into 65535 if it were
  // widened without its sign. Only 13 of the 16 slots are given; the rest are zero, so a load of a
  // whole register stays inside the array.
  alignas(64) std::int16_t codes[16] = {-32768, -1, 0, 1, 32767, 12, -300, 7, 8, 9, -10, 11, 5000};
  auto scale = backend.createVector(n, false), out = backend.createVector(n, true);
  test::setValues(*scale, test::testValues(n, 15, -2.0f, 2.0f));
  // The routine is fetched and called directly with raw pointers: destination, codes, scale.
  backend.kernelCache().scaleOutput(n, false)(out->writeData(), codes, scale->readData());
  // Each 16-bit integer is exact as a float, so there is just one rounding, in the multiplication,
  // and the results can be compared exactly.
  for (int i = 0; i < n; ++i) EXPECT_EQ(out->get(i), static_cast<float>(codes[i]) * scale->get(i)) << i;
}

}  // namespace
}  // namespace morvanta
