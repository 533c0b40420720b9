#include "engine/tensor/numeric/ChirpZTransform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <stdexcept>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/numeric/Fft.h"

namespace morvanta {
namespace {

// M, the FFT size of a transform of `count` points.
std::size_t chirpFftPoints(unsigned count) {
  const double exponent = std::ceil(std::log2(static_cast<double>(count))) + 1.0;
  if (exponent > 30.0) throw std::length_error("chirpZTransform: too many points");
  return static_cast<std::size_t>(std::pow(2.0, exponent));
}

}  // namespace

std::size_t chirpZScratchFloats(unsigned count) { return count == 0 ? 0 : 6 * chirpFftPoints(count); }

void chirpZTransform(const float* realIn, const float* imagIn, float* realOut, float* imagOut, unsigned count,
                     float step) {
  if (count == 0) return;
  const std::size_t floats = chirpZScratchFloats(count);
  std::unique_ptr<float[]> scratch(new float[floats]());
  chirpZTransform(realIn, imagIn, realOut, imagOut, count, step, scratch.get(), floats);
}

void chirpZTransform(const float* realIn, const float* imagIn, float* realOut, float* imagOut, unsigned count,
                     float step, float* scratch, std::size_t scratchFloats) {
  if (count == 0) return;
  const std::size_t m = chirpFftPoints(count);
  const std::size_t n = count;
  ENGINE_CHECK(scratch != nullptr && scratchFloats >= 6 * m, "chirpZTransform: scratch block too small");

  // Work array X, chirp C1 and its transformed copy C2, M complex values each.
  std::fill(scratch, scratch + 6 * m, 0.0f);
  float* x = scratch;
  float* c1 = x + 2 * m;
  float* c2 = c1 + 2 * m;

  // W[k] = e^(+i (step / 2) k^2) at k and at M - k (the negative offsets of
  // the circular convolution).
  c1[0] = c2[0] = 1.0f;
  for (std::size_t k = 1; k < n; ++k) {
    const double kk = static_cast<double>(k);
    const float theta = static_cast<float>(-(static_cast<double>(step) / 2.0) * kk * kk);
    const float re = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float im = static_cast<float>(-std::sin(static_cast<double>(theta)));
    for (const std::size_t position : {k, m - k}) {
      c1[2 * position] = c2[2 * position] = re;
      c1[2 * position + 1] = c2[2 * position + 1] = im;
    }
  }

  // X[k] = input[k] conj(W[k]).
  for (std::size_t k = 0; k < n; ++k) {
    const float inRe = realIn != nullptr ? realIn[k] : 0.0f;
    const float inIm = imagIn != nullptr ? imagIn[k] : 0.0f;
    const float wRe = c1[2 * k], wIm = c1[2 * k + 1];
    x[2 * k] = inRe * wRe + inIm * wIm;
    x[2 * k + 1] = inIm * wRe - inRe * wIm;
  }

  const int floats = static_cast<int>(2 * m);
  complexFft(floats, -1, x);
  complexFft(floats, -1, c2);
  for (std::size_t k = 0; k < m; ++k) {
    const float xr = x[2 * k], xi = x[2 * k + 1], cr = c2[2 * k], ci = c2[2 * k + 1];
    x[2 * k] = xr * cr - xi * ci;
    x[2 * k + 1] = xr * ci + xi * cr;
  }
  complexFft(floats, 1, x);

  // Z[k] = conj(W[k]) X[k] / M.
  const float scale = 1.0f / static_cast<float>(m);
  for (std::size_t k = 0; k < n; ++k) {
    const float wRe = c1[2 * k], wIm = c1[2 * k + 1], xr = x[2 * k], xi = x[2 * k + 1];
    if (realOut != nullptr) realOut[k] = (wRe * xr + wIm * xi) * scale;
    if (imagOut != nullptr) imagOut[k] = (wRe * xi - wIm * xr) * scale;
  }
}

}  // namespace morvanta
