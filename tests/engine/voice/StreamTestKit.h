#pragma once

// Helpers for the streaming tests: frames of a signal as pooled buffers,
// the samples of emitted frames, white noise and error measures.

#include <cmath>
#include <random>
#include <vector>

#include "engine/tensor/ComputeBackend.h"
#include "engine/voice/BufferPool.h"

namespace morvanta::test {

// Frame `index` of `signal` (zeros past its end) from `pool`.
inline PooledBuffer frameOf(BufferPool& pool, const std::vector<float>& signal, std::size_t index, int hop) {
  PooledBuffer b = pool.acquire();
  for (int k = 0; k < hop; ++k) {
    const std::size_t n = index * static_cast<std::size_t>(hop) + static_cast<std::size_t>(k);
    (*b)[static_cast<std::size_t>(k)] = n < signal.size() ? signal[n] : 0.0f;
  }
  return b;
}

// A spectrum of `fftLength` floats with every bin equal to `value` + 0i.
inline PooledBuffer flatSpectrum(BufferPool& pool, int fftLength, float value) {
  PooledBuffer b = pool.acquire();
  std::fill(b->begin(), b->end(), 0.0f);
  (*b)[0] = value;
  (*b)[1] = value;
  for (int k = 1; k < fftLength / 2; ++k) (*b)[static_cast<std::size_t>(2 * k)] = value;
  return b;
}

inline void appendSamples(std::vector<float>& samples, const BufferList& frames) {
  for (const PooledBuffer& f : frames.buffers) samples.insert(samples.end(), f->begin(), f->end());
}

inline std::vector<float> whiteNoise(std::size_t count, unsigned seed, float amplitude = 1.0f) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> u(-amplitude, amplitude);
  std::vector<float> x(count);
  for (float& v : x) v = u(generator);
  return x;
}

// RMS of (a - b) over [begin, end) divided by the RMS of b there.
inline double relativeRmsError(const std::vector<float>& a, const std::vector<double>& b, std::size_t begin,
                               std::size_t end) {
  double error = 0.0, energy = 0.0;
  for (std::size_t n = begin; n < end; ++n) {
    error += (a[n] - b[n]) * (a[n] - b[n]);
    energy += b[n] * b[n];
  }
  return std::sqrt(error / energy);
}

inline std::unique_ptr<VectorTensor> tensorOf(ComputeBackend& backend, const std::vector<float>& values) {
  auto t = backend.createVector(static_cast<int>(values.size()), false);
  writeValues(*t, values.data(), static_cast<int>(values.size()));
  return t;
}

}  // namespace morvanta::test
