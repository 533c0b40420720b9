/*
 * Holds the chain's arithmetic: filter coefficients, the latency sum, pitch shifting, running
 * averages, and a levelling gain that is applied before the engine and undone after it.
 * levelInput() remembers one gain per sample and restoreOutput() takes them back oldest first, so
 * both must be given samples in stream order. noteVoicedFrame() moves the level estimate that the
 * next levelInput() call works from.
 */
#include "processor/ChainDsp.h"

#include <algorithm>
#include <cmath>

namespace morvanta {

std::array<BiquadCoefficients, 3> inputHighPassSections(double rate) {
  std::array<BiquadCoefficients, 3> sections{};
  const float f = static_cast<float>(rate);
  const float k = std::tan(188.49556f / f);
  for (int i = 0; i < 3; ++i) {
    // The three Q values, about 0.518, 0.707 and 1.932, make the cascade a sixth-order Butterworth
    // filter, so the sections belong together.
    const float q = static_cast<float>(1.0 / (2.0 * std::cos((2 * i + 1) * M_PI / 12.0)));
    const float n = 1.0f / (1.0f + k / q + k * k);
    sections[static_cast<std::size_t>(i)] = {n, -2.0f * n, n, 2.0f * (k * k - 1.0f) * n, (1.0f - k / q + k * k) * n};
  }
  return sections;
}

// Only the input stage's latency is already in host samples. With 32, 48, 480 and 64 at 96000 Hz
// the result is 32 + (48 + 480 - 64) * 2 = 960.
int chainLatency(int inStageLatency, int outStageLatency, int primingCount, int droppedFirstOutput, double hostRate) {
  return static_cast<int>(inStageLatency +
                          (outStageLatency + primingCount - droppedFirstOutput) * hostRate / 48000.0);
}

// On failure no argument is changed. On success the value is always plain Hz: 220 Hz raised by 12
// semitones is note 57 + 12 = 69, so 440.
bool shiftPitch(float& value, bool& logarithmic, double semitones, double& note) {
  const double f = logarithmic ? std::exp(static_cast<double>(value)) : static_cast<double>(value);
  if (!std::isfinite(f) || f <= 0.0 || !std::isfinite(semitones)) return false;
  note = 12.0 * std::log2(f / 440.0) + 69.0 + semitones;
  value = static_cast<float>(440.0 * std::exp2((note - 69.0) / 12.0));
  logarithmic = false;
  return true;
}

void updateInputAverages(double& voicing, double& note, bool voiced, double frameNote) {
  voicing = static_cast<float>(0.9 * voicing + (voiced ? 0.1 : 0.0));
  note = static_cast<float>(0.9 * note + 0.1 * frameNote);
}

// At least one slot, because the ring index is taken modulo the size.
ChainLevelling::ChainLevelling(std::size_t historyCapacity) : history_(std::max<std::size_t>(historyCapacity, 1)) {}

void ChainLevelling::levelInput(float* samples, int count) {
  if (count <= 0) return;
  // Fixed for the whole call; levelGain_ glides towards 100 times this step, and the cap stops
  // quiet input from being raised without limit.
  const float step = std::min(kTargetLevel / inputLevel_, kMaxGain) * 0.01f;
  for (int i = 0; i < count; ++i) {
    const float u = samples[i];
    inputPeak_ = (1.0f - kInputRelease) * std::max(std::abs(u), inputPeak_);
    levelGain_ = 0.99f * levelGain_ + step;
    samples[i] = u * levelGain_;
    // When full, the oldest gain gives way: with 4 slots and head_ at 3, head_ moves to 0 and the
    // new gain lands in slot 3.
    if (count_ == history_.size()) {
      head_ = (head_ + 1) % history_.size();
      --count_;
    }
    history_[(head_ + count_) % history_.size()] = levelGain_;
    ++count_;
  }
}

void ChainLevelling::noteVoicedFrame() { inputLevel_ = (1.0f - kLevelRate) * inputLevel_ + kLevelRate * inputPeak_; }

float ChainLevelling::restoreOutput(float sample) {
  if (!std::isfinite(sample)) sample = 0.0f;
  outputPeak_ = (1.0f - kOutputRelease) * std::max(std::abs(sample), outputPeak_);
  // The gate aims at closed for peaks up to 0.01 and fully open from 0.02; 0.015 aims at half.
  const float opening = std::clamp((outputPeak_ - 0.01f) / 0.01f, 0.0f, 1.0f) * 0.01f;
  gate_ = 0.99f * gate_ + opening;
  // Used when the engine has returned more samples than there are remembered gains.
  float gain = levelGain_;
  if (count_ > 0) {
    gain = history_[head_];
    head_ = (head_ + 1) % history_.size();
    --count_;
  }
  return gain > 0.0f ? sample / gain * gate_ : 0.0f;
}

}  // namespace morvanta
