#pragma once

namespace morvanta {

// One sample through four second-order sections in transposed direct form
// II. `coefficients` holds five values per section, section 0 first:
// b0, b1, b2, a1, a2 of (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2);
// `state` holds s1, s2 per section and is updated. Returns the last
// section's output.
float runBiquadCascade4(float* state, const float* coefficients, float x);
// The same in double precision (for reference passes and derived filter
// matrices).
double runBiquadCascade4(double* state, const float* coefficients, double x);

}  // namespace morvanta
