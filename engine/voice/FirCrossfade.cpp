#include "engine/voice/FirCrossfade.h"

#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

constexpr int kRamp = 16;
constexpr int kFastHop = 240;
constexpr int kTapBlock = 128;

// 16 rising values k / 15, then 16 falling values (15 - k) / 15.
struct RampTable {
  float values[2 * kRamp];
  constexpr RampTable() : values() {
    for (int k = 0; k < kRamp; ++k) {
      values[k] = static_cast<float>(k) / 15.0f;
      values[kRamp + k] = static_cast<float>(15 - k) / 15.0f;
    }
  }
};
constexpr RampTable kRamps;

// history[t] += a h1[t] + b h0[t] over one block of 128 taps.
inline void blendBlock(float* __restrict history, const float* __restrict h0, const float* __restrict h1, float a,
                       float b) {
  for (int t = 0; t < kTapBlock; ++t) history[t] += a * h1[t] + b * h0[t];
}

}  // namespace

void firCrossfadeBlockGeneral(float* history, const float* x, const float* h0, const float* h1, const float* w,
                              int tapCount, int hop) {
  ENGINE_CHECK(hop >= kRamp && tapCount >= 1, "an FIR frame below 16 samples or without taps");
  for (int i = 0; i < hop; ++i) {
    const float a = x[i] * w[i];
    const float b = x[i] * w[hop + i];
    const bool trailing = i >= hop - kRamp;
    for (int t = 0; t < tapCount; ++t) {
      const int k = i + t;
      const float u = k < kRamp ? kRamps.values[k] : 1.0f;
      const float v = trailing && t >= tapCount - kRamp ? static_cast<float>(tapCount - 1 - t) / 15.0f : 1.0f;
      history[k] += a * h1[t] * u + b * h0[t] * v;
    }
  }
}

void firCrossfadeBlock240(float* history, const float* x, const float* h0, const float* h1, const float* w,
                          int tapCount) {
  ENGINE_CHECK(firFastPathApplies(tapCount, kFastHop), "the 240-sample FIR routine needs taps in blocks of 128");
  const int m = tapCount;
  // Leading samples: the new taps ramp in where K < 16.
  for (int i = 0; i < kRamp; ++i) {
    const float a = x[i] * w[i];
    const float b = x[i] * w[kFastHop + i];
    float* hist = history + i;
    int t = 0;
    for (; t < kRamp - i; ++t) hist[t] += a * h1[t] * kRamps.values[i + t] + b * h0[t];
    for (; t < m; ++t) hist[t] += a * h1[t] + b * h0[t];
  }
  // Middle samples: plain blend, in blocks of 128 taps.
  for (int i = kRamp; i < kFastHop - kRamp; ++i) {
    const float a = x[i] * w[i];
    const float b = x[i] * w[kFastHop + i];
    for (int t = 0; t < m; t += kTapBlock) blendBlock(history + i + t, h0 + t, h1 + t, a, b);
  }
  // Trailing samples: the old taps' last 16 ramp out.
  for (int i = kFastHop - kRamp; i < kFastHop; ++i) {
    const float a = x[i] * w[i];
    const float b = x[i] * w[kFastHop + i];
    float* hist = history + i;
    int t = 0;
    for (; t < m - kRamp; ++t) hist[t] += a * h1[t] + b * h0[t];
    for (int k = 0; t < m; ++t, ++k) hist[t] += a * h1[t] + b * h0[t] * kRamps.values[kRamp + k];
  }
}

void firCrossfadeBlock(float* history, const float* x, const float* h0, const float* h1, const float* w, int tapCount,
                       int hop) {
  if (firFastPathApplies(tapCount, hop)) {
    firCrossfadeBlock240(history, x, h0, h1, w, tapCount);
  } else {
    firCrossfadeBlockGeneral(history, x, h0, h1, w, tapCount, hop);
  }
}

}  // namespace morvanta
