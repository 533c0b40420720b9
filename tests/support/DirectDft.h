#pragma once

// Direct O(n^2) transforms in double precision: the references for the
// FFT and the chirp-z transform.

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace morvanta::test {

// e^(2 pi i m / n) for every m, so that a direct transform reduces j * k
// modulo n exactly instead of evaluating large angles.
class UnitCircle {
 public:
  explicit UnitCircle(std::size_t n) : points_(n) {
    for (std::size_t m = 0; m < n; ++m) {
      const double angle = 2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(n);
      points_[m] = std::complex<double>(std::cos(angle), std::sin(angle));
    }
  }
  std::complex<double> at(std::size_t m) const { return points_[m % points_.size()]; }

 private:
  std::vector<std::complex<double>> points_;
};

// X[k] = sum_j x[j] e^(sign 2 pi i j k / N).
inline std::vector<std::complex<double>> directDft(const std::vector<std::complex<double>>& x, int sign) {
  const std::size_t n = x.size();
  const UnitCircle circle(n);
  std::vector<std::complex<double>> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::complex<double> w = circle.at(j * k);
      sum += x[j] * (sign > 0 ? w : std::conj(w));
    }
    out[k] = sum;
  }
  return out;
}

// sqrt(sum |a - b|^2 / sum |b|^2)
template <typename A, typename B>
double relativeRmsError(const std::vector<A>& actual, const std::vector<B>& reference) {
  double error = 0.0, energy = 0.0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    error += std::norm(std::complex<double>(actual[i]) - std::complex<double>(reference[i]));
    energy += std::norm(std::complex<double>(reference[i]));
  }
  return energy == 0.0 ? std::sqrt(error) : std::sqrt(error / energy);
}

}  // namespace morvanta::test
