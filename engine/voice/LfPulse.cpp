/*
 * Turns the three times of a glottal pulse into its two rates, and evaluates the pulse in time or
 * as a spectrum. solveLfShape finds epsilon first, because the return-phase area that fixes alpha
 * depends on it. The time and spectrum functions take the rates as given and do not check that
 * they fit the times. lfHarmonicShape bypasses the solver by reading times and rates from the
 * built-in table.
 */
#include "engine/voice/LfPulse.h"

#include <cmath>

#include "engine/tensor/numeric/BracketedRoot.h"
#include "engine/voice/LfShapeTable.h"

namespace morvanta {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr int kNewtonSteps = 8;
constexpr float kAlphaLimit = 10.0f;

struct ReturnPhase {
  double openLength;  // 1 - te
  double ta;
};

// The return-phase condition, in double: expm1 keeps it accurate for the
// small eps of lax shapes.
float returnCondition(void* context, float epsilon) {
  const auto& r = *static_cast<const ReturnPhase*>(context);
  const double e = epsilon;
  return static_cast<float>(-std::expm1(-r.openLength * e) - e * r.ta);
}

// The same divided by eps, for a root below 1: f itself is within the root
// finder's tolerance of 0 all along the start of that bracket.
float scaledReturnCondition(void* context, float epsilon) {
  const auto& r = *static_cast<const ReturnPhase*>(context);
  const double e = epsilon;
  return static_cast<float>(-std::expm1(-r.openLength * e) / e - r.ta);
}

}  // namespace

LfRates solveLfShape(float te, float tp, float ta) {
  // Recorded before ta can be replaced: a NaN ta fails the comparison below and becomes 0.99 (1 -
  // te), which would hide the bad input from converged.
  const bool finiteTimes = std::isfinite(te) && std::isfinite(tp) && std::isfinite(ta);
  // Without 1 - te > ta the condition has no positive root: shorten ta.
  if (!(1.0f - te > ta)) ta = 0.99f * (1.0f - te);
  ReturnPhase phase{1.0 - static_cast<double>(te), static_cast<double>(ta)};
  RootFunction condition = returnCondition;
  float low = 1.0f;
  // At about 2 / ta the linear term outweighs the exponential one and the condition is negative:
  // ta = 0.05 gives 40 and a value just below -1. The 1e-9 keeps the quotient finite when ta is 0.
  float high = static_cast<float>(2.0 / (static_cast<double>(ta) + 1e-9));
  // The condition is positive between 0 and its root, so a negative value at 1 puts the root below
  // 1. With te = 0.9 and ta = 0.098 it is 0.0952 - 0.098, about -0.003.
  if (returnCondition(&phase, 1.0f) < 0.0f) {
    // The root lies below 1.
    condition = scaledReturnCondition;
    low = 1e-6f;
    high = 1.0f;
  }
  bool bracketed = false, converged = false;
  const float epsilon = findBracketedRoot(condition, &phase, low, high, &bracketed, &converged);

  const float wg = kPi / tp;
  const float s = std::sin(wg * te);
  const float c = std::cos(wg * te);
  const float e1 = std::exp(epsilon * (te - 1.0f));
  // Size of the area under the return phase from te to 1. Alpha must give the open phase an equal
  // net area, so that the flow ends the period where it began.
  const float area = static_cast<float>(static_cast<double>((te - 1.0f) * e1 / (ta * epsilon)) +
                                        static_cast<double>(1.0f - e1) /
                                            (static_cast<double>(epsilon) * epsilon * static_cast<double>(ta)));
  const float constant = wg * wg * s * area - wg * c;
  float alpha = 0.0f;
  bool diverged = false;
  for (int step = 0; step < kNewtonSteps; ++step) {
    const float decay = std::exp(-alpha * te);
    const float g = s * area * alpha * alpha + s * alpha + wg * decay + constant;
    float slope = 2.0f * s * area * alpha + s - wg * te * decay;
    if (std::fabs(static_cast<double>(slope)) < 1e-8) slope = std::copysign(1e-8f, slope);
    alpha = alpha - g / slope;
    // Tested before the clamp, since fmax would silently turn the NaN into -10. Later steps go on
    // from there, but diverged stays set.
    if (std::isnan(alpha)) {
      alpha = -kAlphaLimit;
      diverged = true;
    }
    alpha = std::fmin(std::fmax(alpha, -kAlphaLimit), kAlphaLimit);
  }
  LfRates rates;
  rates.epsilon = epsilon;
  rates.alpha = alpha;
  rates.converged = finiteTimes && !diverged && bracketed && converged && std::isfinite(epsilon) &&
                    std::isfinite(area) && std::isfinite(constant);
  return rates;
}

float lfPulseValue(float t, float te, float tp, float ta, float epsilon, float alpha) {
  if (!(t > 0.0f && t < 1.0f)) return 0.0f;
  if (t <= te) {
    // E0 e^(alpha t) sin(pi t / tp) with E0 = -1 / (e^(alpha te) sin(pi te / tp)),
    // written as one quotient so that the value at te is exactly -1.
    return -(std::exp(alpha * t) * std::sin(kPi * t / tp)) / (std::exp(alpha * te) * std::sin(kPi * te / tp));
  }
  const double head = std::exp(-epsilon * (t - te));
  // Subtracting the tail brings the pulse to 0 at t = 1. When epsilon solves the return-phase
  // condition, 1 - tail equals epsilon ta, so the value just after te is -1 and meets the open
  // phase.
  const double tail = std::exp(-static_cast<double>(epsilon) * (1.0 - static_cast<double>(te)));
  return static_cast<float>(-(head - tail) / (static_cast<double>(epsilon) * ta));
}

std::complex<float> lfOpenPhaseTerm(float omega, const LfParams& p, bool additive) {
  using C = std::complex<float>;
  const C z(p.alpha, -omega);
  const float wg = kPi / p.tp;
  const float s = std::sin(wg * p.te);
  const float c = std::cos(wg * p.te);
  const float e0 = -1.0f / (std::exp(p.alpha * p.te) * s);
  const C d = additive ? z * z + wg * wg : z * z - wg * wg;
  const C n = std::exp(z * p.te) * (z * s - C(wg * c)) + C(wg);
  return (C(e0) / d) * n;
}

void lfPulseSpectrum(float* magnitudes, float* phases, const float* frequencies, int count, const LfParams& p,
                     bool additive, float divisor, float period) {
  using C = std::complex<float>;
  const float epsilonTa = p.epsilon * p.ta;
  // For a solved epsilon, 1 - epsilon ta equals e^(-epsilon (period - te)), so k is epsilon times
  // the tail of the return phase.
  const float k = static_cast<float>(static_cast<double>(p.epsilon) * (1.0 - static_cast<double>(epsilonTa)));
  for (int i = 0; i < count; ++i) {
    // The floor keeps omega off 0, where m would be 0 and the division by it would fail.
    const float omega = kTwoPi * std::fmax(frequencies[i], 0.1f) / divisor;
    const C open = lfOpenPhaseTerm(omega, p, additive);
    const C iw(0.0f, omega);
    const C m = iw * p.ta * p.epsilon * (C(p.epsilon) + iw);
    C b = -iw * p.epsilon * p.ta;
    if (k >= 1.0f) b += k * (C(1.0f) - std::exp(-iw * (period - p.te)));
    const C h = open + (std::exp(-iw * p.te) / m) * b;
    if (magnitudes != nullptr) magnitudes[i] = std::hypot(h.real(), h.imag());
    if (phases != nullptr) phases[i] = std::atan2(h.imag(), h.real());
  }
}

void lfHarmonicShape(float* magnitudes, float* phases, const float* frequencies, int count, float key,
                     float referenceFrequency) {
  const LfShapeValues row = lookupShape(builtinLfShapeView(), key);
  LfParams physical;
  physical.te = row.te * kLfShapeTablePeriod;
  physical.tp = row.tp * kLfShapeTablePeriod;
  physical.ta = row.ta * kLfShapeTablePeriod;
  // The table stores logarithms of rates already per second, so unlike the times they are not
  // scaled by the period.
  physical.epsilon = std::exp(row.lnEpsilon);
  physical.alpha = std::exp(row.lnAlpha);
  const float divisor = kLfShapeTablePeriod * referenceFrequency;
  lfPulseSpectrum(magnitudes, phases, frequencies, count, physical, false, divisor, kLfShapeTablePeriod);
  if (magnitudes == nullptr) return;
  const float at = 200.0f;
  float reference = 0.0f;
  lfPulseSpectrum(&reference, nullptr, &at, 1, physical, false, divisor, kLfShapeTablePeriod);
  for (int i = 0; i < count; ++i) magnitudes[i] /= reference;
}

}  // namespace morvanta
