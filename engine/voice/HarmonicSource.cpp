/*
 * Turns each excitation frame into a burst of harmonics two hops long and overlap-adds the bursts
 * into blocks of one hop. render hands each frame to renderFrame, which advances the running
 * phase, shifts overlap_ by one hop and adds the new windowed burst; render then copies out the
 * first half, which no later frame can change. The second half waits in overlap_ for the next
 * frame or for the end of the stream. Phase, overlap and the stream flags persist between calls,
 * so a stream may be cut into calls anywhere.
 */
#include "engine/voice/HarmonicSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/numeric/ChirpZTransform.h"
#include "engine/voice/LfPulse.h"

namespace morvanta {
namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kShapeReference = 100.0f;

bool usableF0(float f0) { return std::isfinite(f0) && f0 > 0.0f; }

// min(limit, nyquist / f0 truncated); 0 when the quotient is no 32-bit count.
int harmonicCount(float nyquist, float f0, int limit) {
  if (!usableF0(f0)) return 0;
  const float quotient = nyquist / f0;
  // Converting a float outside the int range is undefined, and a NaN quotient fails this test as
  // well.
  if (!(quotient >= 0.0f && quotient < 2147483648.0f)) return 0;
  return std::min(limit, static_cast<int>(quotient));
}

}  // namespace

HarmonicSource::HarmonicSource(ComputeBackend* context, std::shared_ptr<BufferPool> pool, int mode, int hop, float gain,
                               float framePeriod)
    : context_(context), pool_(std::move(pool)), mode_(mode), hop_(hop), framePeriod_(framePeriod) {
  ENGINE_CHECK(pool_ != nullptr, "HarmonicSource: a pool is required");
  ENGINE_CHECK(hop_ >= 1, "HarmonicSource: the hop must be positive");
  const int n2 = 2 * hop_;
  overlap_.assign(n2, 0.0f);
  frame_.assign(n2, 0.0f);
  window_.resize(n2);
  for (int j = 0; j < n2; ++j) {
    // Two window values one hop apart add up to the gain, so overlapping bursts keep a constant
    // level.
    window_[j] = 0.5f * (1.0f - std::cos(kTwoPi * static_cast<float>(j) / static_cast<float>(n2))) * gain;
  }
  // Harmonic h uses index h here and in amplitudes_, leaving slot 0 for a zero constant term;
  // magnitudes_ and phases_ hold it at h - 1.
  real_.assign(n2 + 1, 0.0f);
  imag_.assign(n2 + 1, 0.0f);
  amplitudes_.assign(n2 + 1, 0.0f);
  magnitudes_.assign(n2, 0.0f);
  phases_.assign(n2, 0.0f);
  frequencies_.resize(n2);
  for (int k = 0; k < n2; ++k) frequencies_[k] = 100.0f * static_cast<float>(k + 1);
  scratch_.assign(chirpZScratchFloats(static_cast<unsigned>(n2)), 0.0f);
}

// The cached harmonic shape is kept, since it depends on the shape key and not on the stream.
void HarmonicSource::reset() {
  first_ = true;
  ended_ = false;
  tailDelivered_ = false;
  phase_ = 0.0;
  std::fill(overlap_.begin(), overlap_.end(), 0.0f);
}

void HarmonicSource::shapeHarmonics(float key, int count) {
  std::uint32_t bits;
  std::memcpy(&bits, &key, sizeof bits);
  // Comparing bits lets a repeated NaN key match itself, which a float comparison would not. If 40
  // harmonics are cached for a key, a request for 60 computes the last 20 and one for 30 computes
  // nothing.
  if (bits != shapeKeyBits_) {
    shapeKeyBits_ = bits;
    shapeCount_ = 0;
  }
  if (count <= shapeCount_) return;
  const int from = shapeCount_;
  lfHarmonicShape(magnitudes_.data() + from, phases_.data() + from, frequencies_.data() + from, count - from, key,
                  kShapeReference);
  shapeCount_ = count;
}

void HarmonicSource::renderFrame(const ExcitationFrame& frame, float sampleRate) {
  const int n2 = 2 * hop_;
  const float f0 = frame.f0;
  // Only a usable f0 moves the phase: one NaN must not poison every later frame.
  if (usableF0(f0)) phase_ += static_cast<double>(framePeriod_ * f0);
  // The phase just advanced belongs to the centre of the burst, one hop in; the start lies
  // framePeriod_ * f0 cycles earlier, which is 0.5 cycle for 100 Hz and 0.005 s.
  const double frac = std::fmod(phase_, 1.0);

  std::copy(overlap_.begin() + hop_, overlap_.end(), overlap_.begin());
  std::fill(overlap_.begin() + hop_, overlap_.end(), 0.0f);

  const int k = harmonicCount(sampleRate / 2.0f, f0, n2);
  // A silent frame has already shifted the overlap, so the previous burst still fades out in full.
  if (frame.voiced == 0 || k <= 0) return;
  lastHarmonicCount_ = k;

  std::fill(amplitudes_.begin(), amplitudes_.end(), 0.0f);
  if (mode_ == 1) {
    std::fill(phases_.begin(), phases_.end(), 0.0f);
    for (int h = 1; h <= k; ++h) amplitudes_[h] = 1.0f / static_cast<float>(k);
  } else {
    ENGINE_CHECK(mode_ == 0, "HarmonicSource: unknown amplitude mode");
    shapeHarmonics(frame.shape, k);
    for (int h = 1; h <= k; ++h) amplitudes_[h] = magnitudes_[h - 1] / static_cast<float>(k) / f0 * sampleRate * 0.1f;
  }

  // Phases relative to the fundamental's, at the start of the frame.
  const float start = static_cast<float>(frac) - framePeriod_ * f0;
  const float firstPhase = phases_[0];
  std::fill(real_.begin(), real_.end(), 0.0f);
  std::fill(imag_.begin(), imag_.end(), 0.0f);
  for (int h = 1; h <= k; ++h) {
    const float fh = static_cast<float>(h);
    // Subtracting h times the first phase is a pure time shift: harmonic 1 is left with exactly 2
    // pi start, so the fundamental stays continuous when the shape changes.
    const float theta = kTwoPi * fh * start + phases_[h - 1] - fh * firstPhase;
    real_[h] = amplitudes_[h] * std::cos(theta);
    imag_[h] = amplitudes_[h] * std::sin(theta);
  }
  // s[t] = sum_h a_h cos(2 pi h f0 t / fs + theta_h) for t < 2 hop.
  chirpZTransform(real_.data(), imag_.data(), frame_.data(), nullptr, static_cast<unsigned>(n2),
                  -kTwoPi * f0 / sampleRate, scratch_.data(), scratch_.size());
  for (int t = 0; t < n2; ++t) overlap_[t] += frame_[t] * window_[t];
}

void HarmonicSource::render(BufferList& out, const ExcitationFrameList& frames, std::vector<double>* phasesOut) {
  releaseBuffers(out);
  if (tailDelivered_) {
    // The stream's tail has gone out: nothing more until reset.
    out.endOfStream = true;
    return;
  }
  if (frames.endOfStream) ended_ = true;
  const float sampleRate = static_cast<float>(hop_) / framePeriod_;
  out.buffers.reserve(frames.frames.size() + 1);
  out.endOfStream = ended_;

  for (const ExcitationFrame& frame : frames.frames) {
    renderFrame(frame, sampleRate);
    if (!first_) {
      PooledBuffer block = acquireBuffer(*pool_);
      block->resize(hop_);
      std::copy(overlap_.begin(), overlap_.begin() + hop_, block->begin());
      out.buffers.push_back(std::move(block));
    }
    // The first frame gives a phase but no block; the tail evens the counts, so a whole stream of
    // 3 frames gives 3 of each.
    if (phasesOut != nullptr) phasesOut->push_back(phase_);
    first_ = false;
  }
  if (ended_) {
    PooledBuffer block = acquireBuffer(*pool_);
    block->resize(hop_);
    std::copy(overlap_.begin() + hop_, overlap_.end(), block->begin());
    out.buffers.push_back(std::move(block));
    tailDelivered_ = true;
  }
}

}  // namespace morvanta
