#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/voice/FrameRing.h"
#include "engine/voice/SpectralNode.h"

namespace morvanta {

class NodeRegistry;

// One frame of a pole-zero cascade: the gain, then per section b1, b2, a1,
// a2 of (1 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct CoefficientFrameView {
  const float* values;
  float gain() const { return values[0]; }
  const float* section(int i) const { return values + 1 + 4 * i; }
};

// A time-varying IIR filter of `sectionCount` second-order sections. Child 0
// gives 4 n values per frame (n complex poles, then n complex zeros), child
// 1 the log gain. Poles are pulled inside the unit circle (magnitude
// tanh(|q|)) and paired with the nearest free zero, sharpest resonance
// first. Across each audio frame the filter of the frame (continuing its
// state) fades out while the next frame's filter, warmed up over the last
// `warmupFrames` frames from its steady state, fades in; so each output
// frame is its audio frame filtered, with no delay within the stream.
class PoleZeroFilterNode final : public SpectralNode {
 public:
  PoleZeroFilterNode(ComputeBackend* context, int firstParameter, int sectionCount, int warmupFrames);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  // Exactly two LayerNode children with a stride of 1/1; sizes the scratch,
  // the state and the rings.
  bool bindChildren() override;
  void pushFeatures(TensorList& features) override;
  void pushAudio(BufferList& out, BufferList& audio) override;
  void prepare(std::shared_ptr<BufferPool> hopPool, int hop) override;

  int sectionCount() const { return sectionCount_; }
  int warmupFrames() const { return warmupFrames_; }
  std::size_t queuedCoefficientFrames() const { return coefficients_.size(); }
  CoefficientFrameView coefficientFrame(std::size_t i) { return {coefficients_[i]}; }

  static constexpr float kMinLogGain = -30.0f;
  static constexpr float kMaxLogGain = 20.0f;

 private:
  // Fills the sections of `frame` from the poles and zeros in the scratch.
  void pairPolesAndZeros(float* frame);

  LayerNode* poleZeroLayer_ = nullptr;
  LayerNode* gainLayer_ = nullptr;
  TensorList poleZeroOutput_;
  TensorList gainOutput_;
  FrameRing coefficients_;
  std::vector<std::complex<float>> poles_;
  std::vector<std::complex<float>> zeros_;
  std::vector<int> order_;
  std::vector<float> state_;
  std::vector<float> work_;
  int sectionCount_;
  int warmupFrames_;
  bool preRollDue_ = true;
  bool stateResetDue_ = true;
};

// The steady state of the cascade for a constant input of 1 (two values per
// section); sections with 1 + a1 + a2 <= 1e-5 get zeros.
void cascadeSteadyState(float* state, const float* frame, int sectionCount);
// y = the cascade of `frame` (transposed direct form II, b0 = a0 = 1) times
// its gain, sample by sample, carrying `state`.
void biquadCascade(float* output, const float* input, int count, float* state, const float* frame, int sectionCount);

// Parameter block: exactly 6 bytes, three little-endian unsigned 16-bit
// values: the first parameter (non-zero, kept), sectionCount (1 ... 64) and
// warmupFrames (0 ... 64). Children: the pole-zero layer, the gain layer.
void registerPoleZeroFilterNode(NodeRegistry& registry);

}  // namespace morvanta
