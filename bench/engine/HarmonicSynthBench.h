#pragma once

// The harmonic synthesiser's benchmark case, shared by our benchmark and the
// Eigen peer: K harmonics at multipliers 1 ... K, a steady 150 Hz voice at
// hop 240 (48 kHz), one list of kFrames frames per iteration.

#include <memory>
#include <vector>

#include "engine/modules/ParameterNodes.h"
#include "engine/tensor/VectorTensor.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/HarmonicSynth.h"

namespace morvanta::bench {

class HarmonicSynthCase {
 public:
  static constexpr int kHop = 240;
  static constexpr int kFrames = 20;
  static constexpr float kPeriod = 0.005f;

  explicit HarmonicSynthCase(int harmonics) : k_(harmonics) {
    table_ = backend_.createVector(k_, true);
    for (int j = 0; j < k_; ++j) table_->set(j, static_cast<float>(j + 1));
    node_ = std::make_unique<VectorParamNode>(table_.get());
    synth_ = std::make_unique<HarmonicSynth>(&backend_, *node_, makeBufferPool(kHop), kHop, 1.0f, kPeriod);
    params_ = backend_.createVector(2 * k_, true);
    for (int j = 0; j < k_; ++j) {
      params_->set(j, -0.1f * static_cast<float>(j));
      params_->set(k_ + j, 0.3f * static_cast<float>(j));
    }
    for (int f = 0; f < kFrames; ++f) frames_.frames.push_back({150.0f, 150.0f * kPeriod * f, params_.get()});
  }

  HarmonicSynth& synth() { return *synth_; }
  const HarmonicFrameList& frames() const { return frames_; }
  int harmonics() const { return k_; }
  const VectorTensor& params() const { return *params_; }

 private:
  int k_;
  PortableBackend backend_;
  std::unique_ptr<VectorTensor> table_;
  std::unique_ptr<VectorParamNode> node_;
  std::unique_ptr<HarmonicSynth> synth_;
  std::unique_ptr<VectorTensor> params_;
  HarmonicFrameList frames_;
};

// Frame f's harmonic sum into `accumulator` (2 hop floats): the same
// arguments as the synthesiser, through Eigen::ArrayXf::cos.
void eigenHarmonicSum(const HarmonicSynthCase& setup, int frame, std::vector<float>& accumulator);

}  // namespace morvanta::bench
