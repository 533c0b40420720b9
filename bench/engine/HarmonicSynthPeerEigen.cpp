/*
 * Evaluates one frame's sum of cosines directly with Eigen arrays, one harmonic at a time, taking
 * amplitudes and phases from the shared benchmark case and overwriting the caller's accumulator.
 */
#include <Eigen/Core>
#include <cmath>

#include "HarmonicSynthBench.h"

namespace morvanta::bench {

void eigenHarmonicSum(const HarmonicSynthCase& setup, int frame, std::vector<float>& accumulator) {
  const int n = HarmonicSynthCase::kHop, k = setup.harmonics();
  const float fs = static_cast<float>(n) / HarmonicSynthCase::kPeriod;
  const float f0 = 150.0f, origin = f0 * HarmonicSynthCase::kPeriod * static_cast<float>(frame);
  const Eigen::ArrayXf offsets = Eigen::ArrayXf::LinSpaced(2 * n, static_cast<float>(-n), static_cast<float>(n - 1));
  Eigen::Map<Eigen::ArrayXf> sum(accumulator.data(), 2 * n);
  sum.setZero();
  for (int j = 0; j < k; ++j) {
    const float h = static_cast<float>(j + 1);
    // The first k parameters are log amplitudes, capped at 0 so that no amplitude exceeds 1; for j
    // = 2 the value -0.2 gives about 0.82.
    const float amplitude = std::exp(std::fmin(0.0f, setup.params().get(j)));
    const float theta = origin * h * 6.2831855f + setup.params().get(k + j);
    sum += amplitude * ((offsets * (f0 * h / fs * 6.2831855f)) + theta).cos();
  }
}

}  // namespace morvanta::bench
