/*
 * Checks the voice source's pulse code against the built-in shape table and against independent
 * maths. Table rows feed solveLfShape, whose rates then go into lfPulseValue, while
 * lfOpenPhaseTerm is compared with a numerical integral and lfHarmonicShape with pinned numbers.
 * The solver works on times given as fractions of a period, whereas the table's last two columns
 * are logarithms of rates for a 0.005 s period. Comparisons between the two therefore have to
 * scale by 0.005.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "engine/voice/LfPulse.h"
#include "engine/voice/LfShapeTable.h"

namespace morvanta {
namespace {

// Points at five consecutive floats: te, tp, ta, ln epsilon and ln alpha. Row 180 starts at float
// 900. The index is not checked, so it must stay below kLfShapeTableRows.
const float* row(int i) { return builtinLfShapeView().rows + 5 * i; }

// The physical parameter set of a table row for a 0.005 s period.
LfParams physicalRow(int i) {
  // Times are scaled from period fractions to seconds, but the rates are only exponentiated
  // because the table already holds them per second. A pulse repeating every 0.005 s has a
  // fundamental of 200 Hz.
  const float* r = row(i);
  return {r[0] * 0.005f, r[1] * 0.005f, r[2] * 0.005f, std::exp(r[3]), std::exp(r[4])};
}

TEST(SolveLfShape, ReproducesTheTableRatesWhereTheyAreNotClamped) {
  // Row 180: te 0.626634, tp 0.470489, ta 0.0338823.
  const LfRates rates = solveLfShape(row(180)[0], row(180)[1], row(180)[2]);
  EXPECT_TRUE(rates.converged);
  EXPECT_NEAR(rates.epsilon, 29.51f, 0.01f);
  EXPECT_NEAR(rates.alpha, 3.1356f, 5e-4f);
  // Dividing by the period turns a per-period rate into a per-second one: 29.51 / 0.005 is 5902,
  // whose logarithm is about 8.683.
  EXPECT_NEAR(std::log(rates.epsilon / 0.005f), row(180)[3], 2e-4f);
  EXPECT_NEAR(std::log(rates.alpha / 0.005f), row(180)[4], 2e-4f);
}

TEST(SolveLfShape, ClampsAlphaExactlyWhereTheExactRootExceedsTen) {
  int lastClamped = -1;
  for (int i = 0; i < kLfShapeTableRows; ++i) {
    SCOPED_TRACE(i);
    const LfRates rates = solveLfShape(row(i)[0], row(i)[1], row(i)[2]);
    EXPECT_TRUE(rates.converged);
    // The table keeps the unclamped root. Row 0 has ln alpha 10.9808, which gives 0.005 *
    // e^10.9808, about 294, so the solver must return exactly 10. Row 128 gives about 12 and is
    // still clamped.
    const float exactAlpha = 0.005f * std::exp(row(i)[4]);
    if (exactAlpha > 10.0f) {
      EXPECT_EQ(rates.alpha, 10.0f);
      lastClamped = i;
    } else {
      EXPECT_LT(rates.alpha, 10.0f);
    }
    // eps matches the table's exact root on every row (row 255 included).
    EXPECT_NEAR(std::log(rates.epsilon / 0.005f), row(i)[3], 1e-3f);
  }
  // Since ln alpha falls down the table, the clamped rows form one block from row 0 to row 135.
  EXPECT_EQ(lastClamped, 135);
}

TEST(SolveLfShape, FindsTheSmallRootOfLaxShapes) {
  // Row 255: f(1) < 0, so the root lies below 1 (not the midpoint 19.08).
  const LfRates rates = solveLfShape(row(255)[0], row(255)[1], row(255)[2]);
  EXPECT_TRUE(rates.converged);
  EXPECT_NEAR(rates.epsilon, 0.914f, 1e-3f);

  // ta at or beyond 1 - te has no positive root: ta is shortened first, and
  // the answer still satisfies the condition for the shortened ta.
  const float te = 0.9f, ta = 0.2f;
  // Here 1 - te is 0.1, so the requested ta of 0.2 is twice the room left in the period. The curve
  // 1 - exp(-(1 - te) eps) starts with slope 0.1 and only bends down, so a line of slope 0.2 meets
  // it at zero alone.
  const LfRates lax = solveLfShape(te, 0.5f, ta);
  EXPECT_TRUE(lax.converged);
  EXPECT_GT(lax.epsilon, 0.0f);
  // This gives 0.099, just under the limit of 0.1, which leaves a small but positive root.
  const double shortened = 0.99 * (1.0 - te);
  EXPECT_NEAR(1.0 - std::exp(-(1.0 - te) * lax.epsilon) - lax.epsilon * shortened, 0.0, 1e-6);
}

TEST(SolveLfShape, NonFiniteTimesReturnUnconverged) {
  const float bad[] = {NAN, INFINITY, -INFINITY};
  for (float v : bad) {
    for (int which = 0; which < 3; ++which) {
      SCOPED_TRACE(which);
      float t[3] = {row(180)[0], row(180)[1], row(180)[2]};
      // One time is spoilt per pass while the other two keep row 180's values, so a missing check
      // on a single argument shows up.
      t[which] = v;
      const LfRates rates = solveLfShape(t[0], t[1], t[2]);
      EXPECT_FALSE(rates.converged);
    }
  }
}

TEST(LfPulseValue, PassesThroughItsFixedPointsAndIsContinuousAtTe) {
  for (int i : {130, 150, 180, 230, 255}) {
    SCOPED_TRACE(i);
    const float te = row(i)[0], tp = row(i)[1], ta = row(i)[2];
    const LfRates r = solveLfShape(te, tp, ta);
    // The value at te is required exactly, as are the zeros at both ends of the period, outside it
    // and for NaN. The neighbouring points below only need to be close.
    EXPECT_EQ(lfPulseValue(te, te, tp, ta, r.epsilon, r.alpha), -1.0f);
    EXPECT_EQ(lfPulseValue(0.0f, te, tp, ta, r.epsilon, r.alpha), 0.0f);
    EXPECT_EQ(lfPulseValue(1.0f, te, tp, ta, r.epsilon, r.alpha), 0.0f);
    EXPECT_EQ(lfPulseValue(-0.5f, te, tp, ta, r.epsilon, r.alpha), 0.0f);
    EXPECT_EQ(lfPulseValue(NAN, te, tp, ta, r.epsilon, r.alpha), 0.0f);
    // The next float above te already belongs to the return phase, so this compares the two
    // branches where they meet.
    EXPECT_NEAR(lfPulseValue(std::nextafter(te, 1.0f), te, tp, ta, r.epsilon, r.alpha), -1.0f, 1e-3f);
    // The return phase ends at 0.
    EXPECT_NEAR(lfPulseValue(std::nextafter(1.0f, 0.0f), te, tp, ta, r.epsilon, r.alpha), 0.0f, 1e-3f);
  }
}

// The transform of E0 e^(alpha t) sin(pi t / tp) over [0, te] by Simpson's
// rule on 10^5 intervals, in double.
std::complex<double> openPhaseQuadrature(double omega, const LfParams& p) {
  // Simpson's rule needs an even number of intervals, because its weights run 1, 4, 2, ..., 4, 1.
  const int n = 100000;
  const double wg = M_PI / p.tp;
  // Scales the pulse to reach -1 at te. With te between tp and 2 tp the sine is negative there, so
  // e0 comes out positive.
  const double e0 = -1.0 / (std::exp(p.alpha * p.te) * std::sin(wg * p.te));
  const double h = p.te / n;
  std::complex<double> sum = 0.0;
  for (int k = 0; k <= n; ++k) {
    const double t = k * h;
    const double weight = (k == 0 || k == n) ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
    sum += weight * e0 * std::exp(p.alpha * t) * std::sin(wg * t) * std::exp(std::complex<double>(0.0, -omega * t));
  }
  return sum * h / 3.0;
}

TEST(LfPulseSpectrum, AdditiveOpenPhaseIsTheTransform) {
  for (int i : {140, 180, 240}) {
    const LfParams p = physicalRow(i);
    for (int harmonic : {1, 2, 5, 20}) {
      SCOPED_TRACE(testing::Message() << "row " << i << " harmonic " << harmonic);
      // Multiples of 200 Hz are the harmonics of the 0.005 s period that physicalRow assumes.
      const double omega = 2.0 * M_PI * 200.0 * harmonic;
      const std::complex<double> expected = openPhaseQuadrature(omega, p);
      const std::complex<float> open = lfOpenPhaseTerm(static_cast<float>(omega), p, true);
      EXPECT_LT(std::abs(std::complex<double>(open) - expected), 1e-4 * std::abs(expected));
    }
  }
}

TEST(LfPulseSpectrum, SubtractiveFormIsPinned) {
  // The harmonic source's shape uses z^2 - wg^2: not the transform, and
  // kept as it is. Pin its values so that it is not "fixed" by accident.
  const LfParams p = physicalRow(180);
  const double omega = 2.0 * M_PI * 400.0;
  const std::complex<double> transform = openPhaseQuadrature(omega, p);
  const std::complex<float> subtractive = lfOpenPhaseTerm(static_cast<float>(omega), p, false);
  // The two forms must differ by more than a tenth of the transform's size, so swapping one for
  // the other cannot pass unnoticed.
  EXPECT_GT(std::abs(std::complex<double>(subtractive) - transform), 0.1 * std::abs(transform));
  // Additive times (z^2 + wg^2) / (z^2 - wg^2).
  const std::complex<float> z(p.alpha, -static_cast<float>(omega));
  const float wg = static_cast<float>(M_PI) / p.tp;
  const std::complex<float> ratio = (z * z + wg * wg) / (z * z - wg * wg);
  const std::complex<float> additive = lfOpenPhaseTerm(static_cast<float>(omega), p, true);
  EXPECT_LT(std::abs(subtractive - additive * ratio), 1e-5f * std::abs(subtractive));

  const float freqs[4] = {100.0f, 200.0f, 300.0f, 400.0f};
  float mags[4], phases[4];
  // With 100 as the last argument the magnitudes are relative to the one at 200 Hz, which is why
  // the second pinned magnitude is 1.
  lfHarmonicShape(mags, phases, freqs, 4, 0.5f, 100.0f);
  const float pinnedMags[4] = {1.1762248f, 1.0f, 0.8129766f, 0.64102137f};
  const float pinnedPhases[4] = {0.80203563f, -2.1353197f, 1.3694032f, -1.5786736f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(mags[k], pinnedMags[k], 1e-4f * pinnedMags[k]) << k;
    EXPECT_NEAR(phases[k], pinnedPhases[k], 1e-4f) << k;
  }
}

TEST(LfHarmonicShape, NormalisesAtTheReferenceAndTakesEndRows) {
  const float at200 = 200.0f;
  for (float key : {0.01f, 0.3f, 1.0f, 6.0f}) {
    float m = 0.0f;
    // The phase output may be null when only magnitudes are wanted.
    lfHarmonicShape(&m, nullptr, &at200, 1, key, 100.0f);
    EXPECT_NEAR(m, 1.0f, 1e-6f) << key;
  }
  std::vector<float> freqs;
  for (int k = 1; k <= 40; ++k) freqs.push_back(100.0f * k);
  auto shape = [&](float key) {
    std::vector<float> m(freqs.size()), ph(freqs.size());
    lfHarmonicShape(m.data(), ph.data(), freqs.data(), static_cast<int>(freqs.size()), key, 100.0f);
    // Appending the phases to the magnitudes lets one vector comparison cover both.
    m.insert(m.end(), ph.begin(), ph.end());
    return m;
  };
  // Keys below 0.01 or above 6 must give the very same floats as the end keys, so nothing is
  // extrapolated.
  EXPECT_EQ(shape(0.001f), shape(0.01f));
  EXPECT_EQ(shape(-1.0f), shape(0.01f));
  EXPECT_EQ(shape(7.0f), shape(6.0f));
  EXPECT_EQ(shape(1e9f), shape(6.0f));
  for (float value : shape(0.5f)) EXPECT_TRUE(std::isfinite(value));
}

}  // namespace
}  // namespace morvanta
