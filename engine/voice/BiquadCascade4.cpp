/*
 * One template serves both precisions, each section's output becoming the next one's input.
 */
#include "engine/voice/BiquadCascade4.h"

namespace morvanta {
namespace {

template <typename T>
T runCascade(T* state, const float* coefficients, T x) {
  for (int i = 0; i < 4; ++i) {
    const float* c = coefficients + 5 * i;
    T* s = state + 2 * i;
    const T y = c[0] * x + s[0];
    // Reads the old s[1], so it has to come before the line that overwrites it.
    s[0] = c[1] * x + s[1] - c[3] * y;
    s[1] = c[2] * x - c[4] * y;
    x = y;
  }
  return x;
}

}  // namespace

float runBiquadCascade4(float* state, const float* coefficients, float x) { return runCascade(state, coefficients, x); }

double runBiquadCascade4(double* state, const float* coefficients, double x) {
  return runCascade(state, coefficients, x);
}

}  // namespace morvanta
