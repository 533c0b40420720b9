/*
 * Converts a stream block by block, carrying its state from call to call. process() appends the
 * input to pending_, walks a five-sample window over it with a fractional phase, and moves what is
 * left to the front for the next call. The low-pass runs on whichever side has the higher rate,
 * and not at all when the rates are equal.
 */
#include "runtime/LagrangeRateConverter.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

LagrangeRateConverter::LagrangeRateConverter(double inRate, double outRate)
    : inRate_(inRate), outRate_(outRate), step_(inRate / outRate) {
  ENGINE_CHECK(std::isfinite(inRate) && std::isfinite(outRate) && inRate > 0.0 && outRate > 0.0,
               "LagrangeRateConverter needs finite rates above 0");
  ENGINE_CHECK(step_ <= 256.0 && step_ >= 1.0 / 256.0, "LagrangeRateConverter converts by at most 256 times");
  input.assign(kMaxInput, 0.0);
  // Fewer than two output steps plus one stay unconsumed after a call.
  pending_.assign(kHistory + kMaxInput + 2 * static_cast<int>(std::ceil(step_)) + 8, 0.0f);
  floatOut_.assign(kMaxOutput, 0.0f);
  output_.assign(kMaxOutput, 0.0);

  // Cutoff as a fraction of the higher rate, at which the filter runs. For 48000 to 24000, c is
  // 0.25 and d is 1, giving b0 = 0.293, b1 = 0.586, a1 = 0 and a2 = 0.172: a gain of 1 for a
  // constant signal.
  const double c = 0.5 * std::min(inRate, outRate) / std::max(inRate, outRate);
  const double d = 1.0 / std::tan(M_PI * std::max(c, 0.001));
  const double e = 1.0 / (std::sqrt(2.0) * d + 1.0 + d * d);
  b0_ = e;
  b1_ = 2.0 * e;
  b2_ = e;
  a1_ = 2.0 * e * (1.0 - d * d);
  a2_ = (1.0 - std::sqrt(2.0) * d + d * d) * e;
}

void LagrangeRateConverter::filter(float* samples, int count) {
  double x1 = state_[0], x2 = state_[1], y1 = state_[2], y2 = state_[3];
  for (int i = 0; i < count; ++i) {
    const double x = samples[i];
    double y = b0_ * x + b1_ * x1 + b2_ * x2 - a1_ * y1 - a2_ * y2;
    // Lets a fading tail reach exact zero instead of lingering in ever smaller numbers.
    if (std::fabs(y) <= 1e-8) y = 0.0;
    samples[i] = static_cast<float>(y);
    if (std::isfinite(y)) {
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
    } else {
      // One bad sample must not silence the filter for good.
      x1 = x2 = y1 = y2 = 0.0;
    }
  }
  state_ = {x1, x2, y1, y2};
}

int LagrangeRateConverter::process(int count) {
  if (count < 0 || count > kMaxInput) {
    assert(!"LagrangeRateConverter::process: count outside 0 ... 4096");
    return 0;
  }
  const int unconsumed = pendingEnd_ - kHistory;
  // Counts leftovers as well as new input. A new converter given 480 samples from 48000 to 24000
  // makes 240 outputs, consumes 479 and keeps 1. The limit is tested before any state changes, so
  // a refused call leaves the stream intact.
  const double wanted = static_cast<double>(unconsumed + count) * outRate_ / inRate_;
  if (wanted >= kMaxOutput + 1.0) {
    assert(!"LagrangeRateConverter::process: more than 4096 outputs asked for");
    return 0;
  }

  float* appended = pending_.data() + pendingEnd_;
  for (int i = 0; i < count; ++i) appended[i] = static_cast<float>(input[static_cast<std::size_t>(i)]);
  // Only the new samples are filtered; the leftovers before them went through in an earlier call.
  if (inRate_ > outRate_) filter(appended, count);
  pendingEnd_ += count;

  int n = static_cast<int>(wanted);
  const float* window = pending_.data();  // window[next - 5 ... next - 1] are the last five consumed
  int next = kHistory;
  double phase = phase_;
  for (int i = 0; i < n; ++i) {
    // Each whole unit of phase consumes one input sample. The initial phase of 1 makes the first
    // output consume one first.
    while (phase >= 1.0) {
      if (next == pendingEnd_) break;
      ++next;
      phase -= 1.0;
    }
    if (phase >= 1.0) {  // out of input: cannot happen with n as computed, kept as a guard
      n = i;
      break;
    }
    // Weights for a point h past the middle sample s[2]. At h = 0, w0 is 1 and the others are 0,
    // so s[2] comes out unchanged.
    const float h = static_cast<float>(phase);
    const float a = h + 2.0f, b = h + 1.0f, c = h, d = h - 1.0f, e = h - 2.0f;
    const float ab = a * b, de = d * e, cd = c * d;
    const float* s = window + next - kHistory;
    const float wm2 = b * cd * e * (1.0f / 24.0f);
    const float wm1 = a * cd * e * (-1.0f / 6.0f);
    const float w0 = ab * de * 0.25f;
    const float w1 = ab * c * e * (-1.0f / 6.0f);
    const float w2 = ab * cd * (1.0f / 24.0f);
    floatOut_[static_cast<std::size_t>(i)] = s[0] * wm2 + s[1] * wm1 + s[2] * w0 + s[3] * w1 + s[4] * w2;
    phase += step_;
  }
  phase_ = phase;

  // Keep the last five consumed samples and the unconsumed ones at the front.
  std::copy(pending_.begin() + (next - kHistory), pending_.begin() + pendingEnd_, pending_.begin());
  pendingEnd_ -= next - kHistory;

  if (inRate_ < outRate_) filter(floatOut_.data(), n);
  std::copy_n(floatOut_.data(), n, output_.data());
  return n;
}

}  // namespace morvanta
