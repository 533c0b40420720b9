#pragma once

// Spectral synthesis kernels
// --------------------------
// A kernel turns per-frame feature tensors into filter spectra for the
// overlap-add filter: one spectrum of F floats per tensor, in the packed
// real-FFT layout (element 0 the DC value, element 1 the value at F/2,
// elements 2k and 2k + 1 the real and imaginary parts of bin k, with the
// positive-sine convention of realFft), each a buffer of the stream's FFT
// pool. Kernels with a child run that layer on the features and take its
// output tensors; the others take the feature tensors themselves.
//
// The tensors come from model layers, so their sizes and values are not
// trusted: a tensor of a size the rule cannot use gives an all-zero
// spectrum (silence) and is counted in malformedFrames(); log-magnitudes
// above kMaxLogMagnitude are clamped, NaN log-magnitudes give magnitude 0
// and non-finite phases give phase 0, counted in clampedFrames(), so no
// infinity or NaN reaches the audio.

#include <cstdint>
#include <memory>

#include "engine/modules/LayerNode.h"
#include "engine/modules/TensorList.h"
#include "engine/voice/BufferPool.h"

namespace morvanta {

class SpectralSynthKernel {
 public:
  static constexpr float kCepstrumScale = 10.0f;
  static constexpr float kMaxLogMagnitude = 20.0f;

  virtual ~SpectralSynthKernel();
  SpectralSynthKernel(const SpectralSynthKernel&) = delete;
  SpectralSynthKernel& operator=(const SpectralSynthKernel&) = delete;

  // Clears the end of the stream and resets the child, if any.
  virtual void reset();
  // Fills `out` with one spectrum per source tensor of this push (a child
  // with latency may give fewer than it was given), with the features' end
  // mark. A call after the end of the stream ends the process.
  void process(BufferList& out, TensorList& features);

  int fftLength() const { return fftLength_; }
  bool ended() const { return ended_; }
  std::int64_t malformedFrames() const { return malformedFrames_; }
  std::int64_t clampedFrames() const { return clampedFrames_; }

 protected:
  enum class Fill { kOk, kClamped, kMalformed };
  // `child` may be null (the features are the source tensors); it belongs
  // to the owning stream node and is reset here.
  SpectralSynthKernel(std::shared_ptr<BufferPool> fftPool, LayerNode* child, int fftLength);
  // Writes every element of `spectrum` (F floats) from `tensor`.
  virtual Fill fill(float* spectrum, const VectorTensor& tensor) = 0;

  // The cepstral rule: a complex cepstrum of an even size 2 ... F to the
  // exponential of its transform.
  Fill fillFromCepstrum(float* spectrum, const VectorTensor& tensor) const;
  // The log-polar rule: F/2 + 1 log-magnitudes then F/2 + 1 phases (the
  // usual negative-exponent convention) to the packed spectrum.
  Fill fillFromLogPolar(float* spectrum, const VectorTensor& tensor) const;

 private:
  std::shared_ptr<BufferPool> fftPool_;
  LayerNode* child_;
  TensorList childOutput_;
  int fftLength_;
  bool ended_ = false;
  std::int64_t malformedFrames_ = 0;
  std::int64_t clampedFrames_ = 0;
};

// A cepstrum from a child layer.
class CepstralSynthKernel final : public SpectralSynthKernel {
 public:
  CepstralSynthKernel(std::shared_ptr<BufferPool> fftPool, LayerNode* child, int fftLength);

 protected:
  Fill fill(float* spectrum, const VectorTensor& tensor) override { return fillFromCepstrum(spectrum, tensor); }
};

// Log-magnitudes and phases from a child layer.
class LogPolarSynthKernel final : public SpectralSynthKernel {
 public:
  LogPolarSynthKernel(std::shared_ptr<BufferPool> fftPool, LayerNode* child, int fftLength);

 protected:
  Fill fill(float* spectrum, const VectorTensor& tensor) override { return fillFromLogPolar(spectrum, tensor); }
};

// The feature tensors are the cepstra.
class DirectCepstralSynthKernel final : public SpectralSynthKernel {
 public:
  DirectCepstralSynthKernel(std::shared_ptr<BufferPool> fftPool, int fftLength);

 protected:
  Fill fill(float* spectrum, const VectorTensor& tensor) override { return fillFromCepstrum(spectrum, tensor); }
};

}  // namespace morvanta
