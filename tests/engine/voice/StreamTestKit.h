#pragma once

// Helpers for the streaming tests: frames of a signal as pooled buffers,
// the samples of emitted frames, white noise and error measures.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/tensor/ComputeBackend.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/SpectralNode.h"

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

inline void expectAllFinite(const std::vector<float>& samples) {
  for (std::size_t n = 0; n < samples.size(); ++n) ASSERT_TRUE(std::isfinite(samples[n])) << n;
}

// `count` feature frames (one zero value each) into a time-varying filter.
inline void pushFeatureFrames(SpectralNode& node, ComputeBackend& backend, int count, bool end) {
  TensorList features;
  for (int i = 0; i < count; ++i) features.tensors.push_back(backend.createVector(1, true));
  features.endOfStream = end;
  node.pushFeatures(features);
}

// Frames `first` ... `first + count - 1` of `signal` into a time-varying
// filter; appends what leaves to `samples` (when given) and answers how many
// frames left.
inline std::size_t pushAudioFrames(SpectralNode& node, BufferPool& pool, const std::vector<float>& signal,
                                   std::size_t first, int count, std::vector<float>* samples, bool end) {
  BufferList in, out;
  for (int i = 0; i < count; ++i)
    in.buffers.push_back(frameOf(pool, signal, first + static_cast<std::size_t>(i), node.hop()));
  in.endOfStream = end;
  node.pushAudio(out, in);
  EXPECT_TRUE(in.empty());
  if (samples != nullptr) appendSamples(*samples, out);
  return out.size();
}

}  // namespace morvanta::test
