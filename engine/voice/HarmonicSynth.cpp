#include "engine/voice/HarmonicSynth.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/ParameterNodes.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {
namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

HarmonicSynth::HarmonicSynth(ComputeBackend* backend, const VectorParamNode& harmonicTable,
                             std::shared_ptr<BufferPool> framePool, int frameSize, float windowGain, float framePeriod)
    : framePool_(std::move(framePool)), frameSize_(frameSize), framePeriod_(framePeriod) {
  ENGINE_CHECK(framePool_ != nullptr, "HarmonicSynth: a frame pool is required");
  ENGINE_CHECK(frameSize_ >= 0, "HarmonicSynth: negative frame size");
  const int n2 = 2 * frameSize_;
  overlap_.assign(n2, 0.0f);
  accumulator_.assign(n2, 0.0f);
  window_.assign(n2, 0.0f);
  const VectorTensor* table = harmonicTable.tensor();
  if (table != nullptr) {
    multipliers_.resize(table->size());
    for (int j = 0; j < table->size(); ++j) multipliers_[j] = table->get(j);
  }
  for (int j = 0; j < n2; ++j) {
    const float x = static_cast<float>(j) / static_cast<float>(n2);
    window_[j] = (1.0f - std::cos(x * 6.2831855f)) * 0.5f * windowGain;
  }
}

void HarmonicSynth::addHarmonic(double amplitude, double start, double step) {
  // amplitude cos(start + step s) for s < 2 N, as kLanes phase tracks that
  // each advance by kLanes steps: a rotation per sample instead of a cosine,
  // and independent lanes the compiler can vectorise. Each track starts from
  // exact double-precision values, so the float rotation drifts by at most a
  // few parts in a million over a frame.
  double c = std::cos(start), s = std::sin(start);
  const double stepCos = std::cos(step), stepSin = std::sin(step);
  float laneCos[kLanes], laneSin[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    laneCos[l] = static_cast<float>(amplitude * c);
    laneSin[l] = static_cast<float>(amplitude * s);
    const double nc = c * stepCos - s * stepSin;
    s = c * stepSin + s * stepCos;
    c = nc;
  }
  const float rc = static_cast<float>(std::cos(kLanes * step)), rs = static_cast<float>(std::sin(kLanes * step));
  const int n2 = 2 * frameSize_;
  float* acc = accumulator_.data();
  int t = 0;
  for (; t + kLanes <= n2; t += kLanes) {
    for (int l = 0; l < kLanes; ++l) {
      acc[t + l] += laneCos[l];
      const float nc = laneCos[l] * rc - laneSin[l] * rs;
      laneSin[l] = laneCos[l] * rs + laneSin[l] * rc;
      laneCos[l] = nc;
    }
  }
  for (int l = 0; t < n2; ++t, ++l) acc[t] += laneCos[l];
}

void HarmonicSynth::reset() {
  firstFrame_ = true;
  finished_ = false;
  std::fill(overlap_.begin(), overlap_.end(), 0.0f);
}

void HarmonicSynth::synthesizeHarmonics(BufferList& out, const HarmonicFrameList& frames) {
  ENGINE_CHECK(!finished_, "HarmonicSynth: a call after the end of the stream");
  if (frames.endOfStream) finished_ = true;
  const int n = frameSize_;
  const int k = harmonicCount();
  const float fs = static_cast<float>(n) / framePeriod_;

  releaseBuffers(out);
  out.buffers.reserve(frames.frames.size() + 1);
  out.endOfStream = finished_;

  for (const HarmonicFrame& frame : frames.frames) {
    std::copy(overlap_.begin() + n, overlap_.end(), overlap_.begin());
    std::fill(overlap_.begin() + n, overlap_.end(), 0.0f);
    std::fill(accumulator_.begin(), accumulator_.end(), 0.0f);
    // Layer outputs are not trusted: a frame without its 2 K values or with
    // a non-finite f0 or phase origin adds nothing, and so does a harmonic
    // whose phase is not finite.
    const bool usable = frame.params != nullptr && frame.params->size() >= 2 * k && std::isfinite(frame.f0) &&
                        std::isfinite(frame.phaseOrigin);
    if (k > 0 && !usable) ++skippedFrames_;
    if (k > 0 && usable) {
      for (int j = 0; j < k; ++j) {
        const double h = multipliers_[j];
        const double amplitude = std::exp(std::fmin(0.0, static_cast<double>(frame.params->get(j))));
        const double theta = frame.phaseOrigin * h * kTwoPi + frame.params->get(k + j);
        const double step = static_cast<double>(frame.f0) * h / fs * kTwoPi;
        if (std::isfinite(theta) && std::isfinite(step)) addHarmonic(amplitude, theta - n * step, step);
      }
    }
    for (int s = 0; s < 2 * n; ++s) overlap_[s] += accumulator_[s] * window_[s];
    if (firstFrame_) {
      firstFrame_ = false;
      continue;
    }
    PooledBuffer block = acquireBuffer(*framePool_);
    block->resize(n);
    std::copy(overlap_.begin(), overlap_.begin() + n, block->begin());
    out.buffers.push_back(std::move(block));
  }
  if (frames.endOfStream) {
    PooledBuffer block = acquireBuffer(*framePool_);
    block->resize(n);
    std::copy(overlap_.begin() + n, overlap_.end(), block->begin());
    out.buffers.push_back(std::move(block));
  }
}

}  // namespace morvanta
