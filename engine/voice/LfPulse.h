#pragma once

// The Liljencrants-Fant (LF) model of the glottal flow derivative, as both
// excitation sources use it. In normalised time one period is 1: the open
// phase E0 e^(alpha t) sin(pi t / tp) runs to the main excitation at te,
// where the pulse is -1, and the return phase decays with eps (time constant
// ta) to 0 at the end of the period. eps and alpha follow from te, tp and ta
// (solveLfShape). In physical form the times are multiplied by the period
// (seconds) and the rates divided by it.
//
// Everything here is pure single-precision computation (with the few
// intermediate steps named in the code in double) and keeps no state.

#include <complex>

namespace morvanta {

// An LF parameter set; normalised or physical, as each caller says.
struct LfParams {
  float te = 0.0f;
  float tp = 0.0f;
  float ta = 0.0f;
  float epsilon = 0.0f;
  float alpha = 0.0f;
};

struct LfRates {
  float epsilon = 0.0f;
  float alpha = 0.0f;
  // False when eps could not be bracketed or the root search hit its
  // iteration cap, or a result is not finite (NaN or infinite times).
  bool converged = false;
};

// eps and alpha for normalised times. eps is the positive root of the
// return-phase condition 1 - e^(-(1 - te) eps) - eps ta (bracketed in
// (0, 1] when it lies below 1; ta is first reduced to 0.99 (1 - te) when no
// positive root exists). alpha takes 8 Newton steps on the area balance
// from 0, clamped to [-10, 10] (a NaN step gives -10).
LfRates solveLfShape(float te, float tp, float ta);

// The normalised flow derivative at phase t: 0 outside (0, 1).
float lfPulseValue(float t, float te, float tp, float ta, float epsilon, float alpha);

// The closed-form open-phase term of one pulse's spectrum at angular
// frequency omega (physical parameters). With `additive` it is the exact
// transform of E0 e^(alpha t) sin(pi t / tp) over [0, te]; without it the
// denominator is z^2 - wg^2 instead of z^2 + wg^2.
std::complex<float> lfOpenPhaseTerm(float omega, const LfParams& physical, bool additive);

// Magnitude and phase of one pulse's spectrum at each frequency:
// omega = 2 pi max(f, 0.1) / divisor; period is the pulse period in seconds.
// Either output may be null.
void lfPulseSpectrum(float* magnitudes, float* phases, const float* frequencies, int count, const LfParams& physical,
                     bool additive, float divisor, float period);

// The harmonic source's shape: the built-in table row(s) for `key`, the
// subtractive spectrum of a 0.005 s pulse at the given frequencies (divisor
// 0.005 fRef), magnitudes divided by the magnitude at frequency 200.
void lfHarmonicShape(float* magnitudes, float* phases, const float* frequencies, int count, float key,
                     float referenceFrequency);

}  // namespace morvanta
