#include "engine/tensor/numeric/BracketedRoot.h"

#include <cmath>
#include <utility>

namespace morvanta {
namespace {

constexpr float kTolerance = 1e-8f;
constexpr int kIterationLimit = 200;

// Whether u and v have opposite signs, both non-zero. The same as u * v < 0
// but immune to the product underflowing to 0.
bool oppositeSigns(float u, float v) { return (u < 0.0f && v > 0.0f) || (u > 0.0f && v < 0.0f); }

void report(bool* flag, bool value) {
  if (flag != nullptr) *flag = value;
}

}  // namespace

float findBracketedRoot(RootFunction f, void* context, float a, float b, bool* bracketed, bool* converged) {
  float fa = f(context, a);
  float fb = f(context, b);
  report(bracketed, true);
  report(converged, true);
  if (fa == 0.0f) return a;
  if (fb == 0.0f) return b;
  if (!oppositeSigns(fa, fb)) {
    report(bracketed, false);
    report(converged, false);
    return (a + b) / 2.0f;
  }
  if (std::fabs(fa) < std::fabs(fb)) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  if (std::fabs(fb) <= kTolerance) return b;

  float c = a, fc = fa;
  float d = c;  // the end before c; read only after the first step sets it
  bool bisected = true;
  for (int iteration = 0; std::fabs(a - b) > kTolerance; ++iteration) {
    if (iteration == kIterationLimit) {
      report(converged, false);
      return b;
    }
    float s;
    if (fa != fc && fb != fc) {
      s = a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc)) +
          c * fa * fb / ((fc - fa) * (fc - fb));
    } else {
      s = b - fb * (b - a) / (fb - fa);
    }

    const double quarter = (3.0 * static_cast<double>(a) + static_cast<double>(b)) / 4.0;
    const double low = std::fmin(quarter, static_cast<double>(b)), high = std::fmax(quarter, static_cast<double>(b));
    const bool outside = !(static_cast<double>(s) >= low && static_cast<double>(s) <= high);
    const float step = std::fabs(s - b);
    if (outside || (bisected && step >= std::fabs(b - c) / 2.0f) || (!bisected && step >= std::fabs(c - d) / 2.0f) ||
        (bisected && std::fabs(b - c) < kTolerance) || (!bisected && std::fabs(c - d) < kTolerance)) {
      s = (a + b) / 2.0f;
      bisected = true;
      if (s == a || s == b) return b;  // the bracket cannot be halved any more
    } else {
      bisected = false;
    }

    const float fs = f(context, s);
    d = c;
    c = b;
    fc = fb;
    if (oppositeSigns(fa, fs)) {
      b = s;
      fb = fs;
    } else {
      a = s;
      fa = fs;
    }
    if (std::fabs(fa) < std::fabs(fb)) {
      std::swap(a, b);
      std::swap(fa, fb);
    }
    if (std::fabs(fb) <= kTolerance) return b;
    if (std::fabs(fa) <= kTolerance) return a;  // only when f(b) is NaN
  }
  return b;
}

}  // namespace morvanta
