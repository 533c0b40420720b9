#pragma once

// Measurements on sampled signals for the rate conversion tests: feeding a
// converter, finding an impulse's sub-sample position, the SNR of a sine and
// the lag of a cross-correlation peak.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "runtime/RateConverter.h"

namespace morvanta::test {

// Feeds `signal` in calls of `chunk` samples and answers everything produced.
inline std::vector<double> convertAll(RateConverter& converter, const std::vector<double>& signal, int chunk) {
  std::vector<double> out;
  for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t>(chunk)) {
    const int count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), signal.size() - start));
    std::copy_n(signal.begin() + static_cast<std::ptrdiff_t>(start), count, converter.input.begin());
    const int produced = converter.process(count);
    out.insert(out.end(), converter.output(), converter.output() + produced);
  }
  return out;
}

// Primes as the processing chain's worker does: (latency / 64 + 1) calls of
// 64 zeros whose output is thrown away.
inline void primeLikeWorker(RateConverter& converter) {
  std::fill_n(converter.input.begin(), 64, 0.0);
  for (int i = 0; i < converter.latency() / 64 + 1; ++i) converter.process(64);
}

// Position of the largest magnitude, refined by a parabola through it and its
// neighbours.
inline double subSamplePeak(const std::vector<double>& y) {
  std::size_t m = 0;
  for (std::size_t i = 1; i < y.size(); ++i)
    if (std::fabs(y[i]) > std::fabs(y[m])) m = i;
  if (m == 0 || m + 1 >= y.size()) return static_cast<double>(m);
  const double a = y[m - 1], b = y[m], c = y[m + 1];
  const double denominator = a - 2.0 * b + c;
  return denominator == 0.0 ? static_cast<double>(m) : static_cast<double>(m) + 0.5 * (a - c) / denominator;
}

inline std::vector<double> sine(double frequency, double rate, std::size_t count, double amplitude = 0.5) {
  std::vector<double> s(count);
  for (std::size_t i = 0; i < count; ++i)
    s[i] = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate);
  return s;
}

// SNR in dB of y[begin, end) against the best-fitting sine of `frequency`
// (amplitude, phase and offset fitted by least squares).
inline double sineSnrDb(const std::vector<double>& y, std::size_t begin, std::size_t end, double frequency,
                        double rate) {
  // Normal equations for y ~ a sin + b cos + c.
  double m[3][4] = {};
  for (std::size_t i = begin; i < end; ++i) {
    const double w = 2.0 * M_PI * frequency * static_cast<double>(i) / rate;
    const double basis[3] = {std::sin(w), std::cos(w), 1.0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
      m[r][3] += basis[r] * y[i];
    }
  }
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 3; ++r) {
      if (r == p) continue;
      const double f = m[r][p] / m[p][p];
      for (int c = 0; c < 4; ++c) m[r][c] -= f * m[p][c];
    }
  const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
  double signal = 0.0, noise = 0.0;
  for (std::size_t i = begin; i < end; ++i) {
    const double w = 2.0 * M_PI * frequency * static_cast<double>(i) / rate;
    const double fit = a * std::sin(w) + b * std::cos(w) + c;
    signal += fit * fit;
    noise += (y[i] - fit) * (y[i] - fit);
  }
  return 10.0 * std::log10(signal / std::max(noise, 1e-300));
}

inline double rms(const std::vector<double>& y, std::size_t begin, std::size_t end) {
  double sum = 0.0;
  for (std::size_t i = begin; i < end; ++i) sum += y[i] * y[i];
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, end - begin)));
}

// Lag in [-maxLag, maxLag] at which sum a[i] * b[i + lag] is largest.
inline int crossCorrelationPeak(const std::vector<float>& a, const std::vector<float>& b, int maxLag) {
  int best = 0;
  double bestValue = -1e300;
  const auto n = static_cast<long>(std::min(a.size(), b.size()));
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double sum = 0.0;
    for (long i = std::max(0L, -static_cast<long>(lag)); i < n && i + lag < n; ++i)
      sum += static_cast<double>(a[static_cast<std::size_t>(i)]) * b[static_cast<std::size_t>(i + lag)];
    if (sum > bestValue) {
      bestValue = sum;
      best = lag;
    }
  }
  return best;
}

}  // namespace morvanta::test
