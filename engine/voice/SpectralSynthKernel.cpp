/*
 * Turns feature frames into spectra in the packed real-FFT layout, one pooled buffer per frame.
 * process runs the child layer if there is one and hands each tensor to fill, whose result decides
 * whether the frame is kept, counted as clamped, or zeroed and counted as malformed.
 * fillFromCepstrum and fillFromLogPolar write such a spectrum through GuardedExp. A batch with the
 * end mark is the last one accepted until reset.
 */
#include "engine/voice/SpectralSynthKernel.h"

#include <algorithm>
#include <cmath>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/numeric/Fft.h"
#include "engine/voice/TensorData.h"

namespace morvanta {
namespace {

// exp(logMagnitude + i phase) with the guards of the kernels: a NaN
// log-magnitude gives 0, one above the cap is clamped, a non-finite phase
// reads as 0.
struct GuardedExp {
  // Stays set once any value has been changed, so a fresh object is needed per frame.
  bool clamped = false;

  float magnitude(float logMagnitude) {
    // Tested before the cap, because a NaN compares false there and would reach exp.
    if (std::isnan(logMagnitude)) {
      clamped = true;
      return 0.0f;
    }
    if (logMagnitude > SpectralSynthKernel::kMaxLogMagnitude) {
      clamped = true;
      logMagnitude = SpectralSynthKernel::kMaxLogMagnitude;
    }
    return std::exp(logMagnitude);
  }
  float phase(float value) {
    if (std::isfinite(value)) return value;
    clamped = true;
    return 0.0f;
  }
  // The real part of exp(m + i p).
  float real(float m, float p) { return magnitude(m) * std::cos(phase(p)); }
  // m and p are taken by value, so re and im may refer to the same storage they came from, as
  // fillFromCepstrum does.
  void complex(float m, float p, float& re, float& im) {
    const float r = magnitude(m);
    const float q = phase(p);
    re = r * std::cos(q);
    im = r * std::sin(q);
  }
};

// Runs while the base's arguments are formed, so a null child stops here; the base itself would
// accept it as a kernel without a child.
LayerNode* requireChild(LayerNode* child) {
  ENGINE_CHECK(child != nullptr, "a spectral kernel that needs a child has none");
  return child;
}

}  // namespace

SpectralSynthKernel::SpectralSynthKernel(std::shared_ptr<BufferPool> fftPool, LayerNode* child, int fftLength)
    : fftPool_(std::move(fftPool)), child_(child), fftLength_(fftLength) {
  ENGINE_CHECK(fftPool_ != nullptr, "a kernel without an FFT pool");
  ENGINE_CHECK(fftLength >= 2 && (fftLength & (fftLength - 1)) == 0, "a kernel FFT length that is not a power of two");
  if (child_ != nullptr) child_->reset();
}

SpectralSynthKernel::~SpectralSynthKernel() = default;

void SpectralSynthKernel::reset() {
  ended_ = false;
  if (child_ != nullptr) child_->reset();
}

void SpectralSynthKernel::process(BufferList& out, TensorList& features) {
  ENGINE_CHECK(!ended_, "features pushed into a kernel after the end of the stream");
  // Set after the check, so the batch that carries the end mark is still processed and the next
  // one is refused.
  if (features.endOfStream) ended_ = true;
  releaseBuffers(out);
  out.endOfStream = ended_;
  TensorList* sources = &features;
  if (child_ != nullptr) {
    child_->process(childOutput_, features);
    sources = &childOutput_;
  }
  for (std::size_t i = 0; i < sources->size(); ++i) {
    PooledBuffer buffer = fftPool_->acquire();
    float* spectrum = buffer->data();
    const VectorTensor* tensor = sources->tensors[i].get();
    const Fill result = tensor != nullptr ? fill(spectrum, *tensor) : Fill::kMalformed;
    if (result == Fill::kMalformed) {
      // A malformed frame may not have been written at all, and a pooled buffer can hold old data.
      // Sending zeros keeps one output per source frame.
      std::fill(buffer->begin(), buffer->end(), 0.0f);
      ++malformedFrames_;
    } else if (result == Fill::kClamped) {
      ++clampedFrames_;
    }
    out.buffers.push_back(std::move(buffer));
  }
}

// Takes an even number a of cepstral values, from 2 up to the FFT length: the first a / 2 + 1 go
// to the front of the buffer and the rest to its end as negative positions. With a = 4 and f = 8,
// x[0], x[1], x[2] land at 0, 1, 2 and x[3] at 7. Values at the same distance from 0 get the same
// divisor, here 2 for both x[1] and x[3].
SpectralSynthKernel::Fill SpectralSynthKernel::fillFromCepstrum(float* buf, const VectorTensor& tensor) const {
  const int f = fftLength_;
  const int a = tensor.size();
  if (a < 2 || a % 2 != 0 || a > f) return Fill::kMalformed;
  const float* x = tensorValues(tensor);
  const int h = a / 2;
  std::fill(buf, buf + f, 0.0f);
  for (int i = 0; i <= h; ++i) buf[i] = kCepstrumScale * x[i] / static_cast<float>(i + 1);
  for (int k = 1; k < h; ++k) buf[f - k] = kCepstrumScale * x[a - k] / static_cast<float>(k + 1);
  // The in-place transform yields the log spectrum, whose real parts are log magnitudes and
  // imaginary parts phases.
  realFft(f, 1, buf);
  GuardedExp e;
  // The first two slots are the lowest and highest bins. They are real, so they have a magnitude
  // and no phase.
  buf[0] = e.magnitude(buf[0]);
  buf[1] = e.magnitude(buf[1]);
  for (int k = 1; k < f / 2; ++k) e.complex(buf[2 * k], buf[2 * k + 1], buf[2 * k], buf[2 * k + 1]);
  return e.clamped ? Fill::kClamped : Fill::kOk;
}

// Expects f / 2 + 1 log magnitudes followed by as many phases: for f = 8, x[0] to x[4] and x[5] to
// x[9].
SpectralSynthKernel::Fill SpectralSynthKernel::fillFromLogPolar(float* buf, const VectorTensor& tensor) const {
  const int f = fftLength_;
  if (tensor.size() != f + 2) return Fill::kMalformed;
  const float* x = tensorValues(tensor);
  const int h = f / 2;
  GuardedExp e;
  // The end bins of a real signal's spectrum have no imaginary part, so only the real part is
  // stored; a phase of pi still gives a negative value.
  buf[0] = e.real(x[0], x[h + 1]);
  buf[1] = e.real(x[h], x[2 * h + 1]);
  for (int k = 1; k < h; ++k) {
    float re = 0.0f, im = 0.0f;
    e.complex(x[k], x[h + 1 + k], re, im);
    // Phases come in the negative-exponent convention: the real FFT's
    // positive-sine layout holds the conjugate.
    buf[2 * k] = re;
    buf[2 * k + 1] = -im;
  }
  return e.clamped ? Fill::kClamped : Fill::kOk;
}

CepstralSynthKernel::CepstralSynthKernel(std::shared_ptr<BufferPool> fftPool, LayerNode* child, int fftLength)
    : SpectralSynthKernel(std::move(fftPool), requireChild(child), fftLength) {}

LogPolarSynthKernel::LogPolarSynthKernel(std::shared_ptr<BufferPool> fftPool, LayerNode* child, int fftLength)
    : SpectralSynthKernel(std::move(fftPool), requireChild(child), fftLength) {}

// Without a child, process passes the feature tensors straight to fill, so they must already have
// the layout it expects.
DirectCepstralSynthKernel::DirectCepstralSynthKernel(std::shared_ptr<BufferPool> fftPool, int fftLength)
    : SpectralSynthKernel(std::move(fftPool), nullptr, fftLength) {}

}  // namespace morvanta
