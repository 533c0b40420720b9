#include "support/VoiceMeasures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace morvanta::test {
namespace {

using Complex = std::complex<double>;

void fft(std::vector<Complex>& a, bool inverse) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = 2.0 * M_PI / static_cast<double>(len) * (inverse ? 1.0 : -1.0);
    const Complex step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      Complex w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const Complex u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
  if (inverse)
    for (Complex& c : a) c /= static_cast<double>(n);
}

float sampleAt(const std::vector<float>& x, long long i) {
  return i >= 0 && i < static_cast<long long>(x.size()) ? x[static_cast<std::size_t>(i)] : 0.0f;
}

// Welch power spectrum: 2048-point Hann frames, hop 1024.
std::vector<double> welch(const std::vector<float>& x, int n = 2048) {
  std::vector<double> power(static_cast<std::size_t>(n / 2 + 1), 0.0);
  std::vector<Complex> a(static_cast<std::size_t>(n));
  for (long long start = 0; start + n <= static_cast<long long>(x.size()); start += n / 2) {
    for (int j = 0; j < n; ++j)
      a[static_cast<std::size_t>(j)] = sampleAt(x, start + j) * (0.5 - 0.5 * std::cos(2.0 * M_PI * j / n));
    fft(a, false);
    for (int k = 0; k <= n / 2; ++k) power[static_cast<std::size_t>(k)] += std::norm(a[static_cast<std::size_t>(k)]);
  }
  return power;
}

double melOf(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }

}  // namespace

std::vector<float> yinPitch(const std::vector<float>& x, double rate) {
  const int w = static_cast<int>(std::lround(0.040 * rate));
  const int tauMax = static_cast<int>(std::ceil(rate / 40.0));
  const int tauMin = static_cast<int>(std::floor(rate / 1200.0));
  std::size_t n = 1;
  while (n < static_cast<std::size_t>(w + tauMax)) n <<= 1;
  n <<= 1;
  const int frames = static_cast<int>(x.size()) / kMeasureHop + 1;
  std::vector<float> pitch(static_cast<std::size_t>(frames), 0.0f);
  std::vector<Complex> a(n), b(n);
  std::vector<double> d(static_cast<std::size_t>(tauMax + 2)), prefix(static_cast<std::size_t>(w + tauMax + 1));
  for (int f = 0; f < frames; ++f) {
    // The frame is centred on f · hop.
    const long long start = static_cast<long long>(f) * kMeasureHop - w / 2;
    std::fill(a.begin(), a.end(), Complex(0.0));
    std::fill(b.begin(), b.end(), Complex(0.0));
    prefix[0] = 0.0;
    for (int j = 0; j < w + tauMax; ++j) {
      const double v = sampleAt(x, start + j);
      b[static_cast<std::size_t>(j)] = v;
      if (j < w) a[static_cast<std::size_t>(j)] = v;
      prefix[static_cast<std::size_t>(j + 1)] = prefix[static_cast<std::size_t>(j)] + v * v;
    }
    const double energy = prefix[static_cast<std::size_t>(w)];
    if (energy < 1e-8 * w) continue;
    fft(a, false);
    fft(b, false);
    for (std::size_t k = 0; k < n; ++k) b[k] *= std::conj(a[k]);
    fft(b, true);  // b[τ] = Σ_j x[j] x[j + τ]
    double running = 0.0;
    d[0] = 1.0;
    int chosen = -1;
    for (int tau = 1; tau <= tauMax; ++tau) {
      const double shifted = prefix[static_cast<std::size_t>(tau + w)] - prefix[static_cast<std::size_t>(tau)];
      const double diff = energy + shifted - 2.0 * b[static_cast<std::size_t>(tau)].real();
      running += diff;
      d[static_cast<std::size_t>(tau)] = running > 0.0 ? diff * tau / running : 1.0;
    }
    for (int tau = std::max(tauMin, 2); tau < tauMax; ++tau) {
      if (d[static_cast<std::size_t>(tau)] < 0.15) {
        while (tau + 1 < tauMax && d[static_cast<std::size_t>(tau + 1)] < d[static_cast<std::size_t>(tau)]) ++tau;
        chosen = tau;
        break;
      }
    }
    if (chosen < 0) continue;
    const double y0 = d[static_cast<std::size_t>(chosen - 1)], y1 = d[static_cast<std::size_t>(chosen)],
                 y2 = d[static_cast<std::size_t>(chosen + 1)];
    const double denominator = y0 - 2.0 * y1 + y2;
    const double shift = std::fabs(denominator) > 1e-12 ? 0.5 * (y0 - y2) / denominator : 0.0;
    const double period = chosen + std::clamp(shift, -1.0, 1.0);
    const double f0 = rate / period;
    if (f0 >= 40.0 && f0 <= 1200.0) pitch[static_cast<std::size_t>(f)] = static_cast<float>(f0);
  }
  return pitch;
}

double spectralCentroid(const std::vector<float>& x, double rate) {
  const std::vector<double> p = welch(x);
  const double binHz = rate / 2048.0;
  double num = 0.0, den = 0.0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const double f = static_cast<double>(k) * binHz;
    if (f < 100.0 || f > 8000.0) continue;
    num += f * p[k];
    den += p[k];
  }
  return den > 0.0 ? num / den : 0.0;
}

double bandRatioDb(const std::vector<float>& x, double rate, double lo1, double hi1, double lo2, double hi2) {
  const std::vector<double> p = welch(x);
  const double binHz = rate / 2048.0;
  double e1 = 1e-30, e2 = 1e-30;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const double f = static_cast<double>(k) * binHz;
    if (f >= lo1 && f < hi1) e1 += p[k];
    if (f >= lo2 && f < hi2) e2 += p[k];
  }
  return 10.0 * std::log10(e1 / e2);
}

std::vector<double> ltas(const std::vector<float>& x, double rate, const std::vector<float>& pitch) {
  constexpr int kBands = 40;
  constexpr int kN = 2048;
  const double lo = melOf(100.0), hi = melOf(8000.0);
  std::vector<double> bands(kBands, 1e-30);
  std::vector<Complex> a(kN);
  for (std::size_t f = 0; f < pitch.size(); ++f) {
    if (pitch[f] <= 0.0f) continue;
    const long long start = static_cast<long long>(f) * kMeasureHop - kN / 2;
    for (int j = 0; j < kN; ++j)
      a[static_cast<std::size_t>(j)] = sampleAt(x, start + j) * (0.5 - 0.5 * std::cos(2.0 * M_PI * j / kN));
    fft(a, false);
    for (int k = 1; k < kN / 2; ++k) {
      const double hz = k * rate / kN;
      if (hz < 100.0 || hz >= 8000.0) continue;
      const int band = std::min(kBands - 1, static_cast<int>((melOf(hz) - lo) / (hi - lo) * kBands));
      bands[static_cast<std::size_t>(band)] += std::norm(a[static_cast<std::size_t>(k)]);
    }
  }
  double mean = 0.0;
  for (double& b : bands) {
    b = 10.0 * std::log10(b);
    mean += b / kBands;
  }
  for (double& b : bands) b -= mean;
  return bands;
}

double ltasDistance(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, std::min(a.size(), b.size()))));
}

std::vector<double> frameLogEnergy(const std::vector<float>& x) {
  std::vector<double> e;
  for (std::size_t at = 0; at + kMeasureHop <= x.size(); at += kMeasureHop) {
    double sum = 1e-10;
    for (int j = 0; j < kMeasureHop; ++j) sum += static_cast<double>(x[at + static_cast<std::size_t>(j)]) * x[at + static_cast<std::size_t>(j)];
    e.push_back(std::log(sum));
  }
  return e;
}

double rmsOf(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
}

double medianVoiced(const std::vector<float>& pitch) {
  std::vector<float> v;
  for (float p : pitch)
    if (p > 0.0f) v.push_back(p);
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace morvanta::test
