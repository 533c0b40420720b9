#include "engine/voice/ZeroPhaseDecimator.h"

#include <algorithm>

#include "engine/tensor/EngineCheck.h"
#include "engine/voice/BiquadCascade4.h"

namespace morvanta {
namespace {

void loadSteadyState(float* state, float value) {
  for (int i = 0; i < 2 * ZeroPhaseDecimator::kSections; ++i) state[i] = ZeroPhaseDecimator::kSteadyState[i] * value;
}

}  // namespace

const float ZeroPhaseDecimator::kCoefficients[5 * kSections] = {
    0.00525377644f, 0.00745188212f, 0.00525377644f, -0.7400859f,   0.151248291f,  //
    1.0f,           -0.319195926f,  1.0f,           -0.933036149f, 0.321022063f,  //
    1.0f,           -1.02213538f,   1.0f,           -1.20091498f,  0.569272876f,  //
    1.0f,           -1.24531376f,   1.0f,           -1.46523571f,  0.844337285f,
};

const float ZeroPhaseDecimator::kSteadyState[2 * kSections] = {
    0.038425885f, -0.0013526981f, 0.14554617f, -0.017066f, 0.3131043f, -0.096737079f, 0.49766988f, -0.34200716f,
};

ZeroPhaseDecimator::ZeroPhaseDecimator(int lookahead) : lookahead_(lookahead) {
  ENGINE_CHECK(lookahead_ >= 0, "ZeroPhaseDecimator: negative lookahead");
  reset();
}

void ZeroPhaseDecimator::reset() {
  first_ = true;
  padded_ = false;
  loadSteadyState(forwardState_, 0.0f);
  input_.clear();
  forward_.clear();
}

void ZeroPhaseDecimator::filterBlock(std::vector<float>& filtered, const float* x, int n, bool ended) {
  const int l = lookahead_;
  if (n > 0) {
    if (first_) loadSteadyState(forwardState_, x[0]);
    for (int i = 0; i < n; ++i) {
      input_.push_back(x[i]);
      forward_.push_back(runBiquadCascade4(forwardState_, kCoefficients, x[i]));
    }
    first_ = false;
  }
  if (ended && !padded_ && !input_.empty() && l > 0) {
    // Pad the stream with its last value so that its last L samples get
    // their backward pass too.
    const float last = input_.back();
    for (int i = 0; i < l; ++i) {
      input_.push_back(last);
      forward_.push_back(runBiquadCascade4(forwardState_, kCoefficients, last));
    }
    padded_ = true;
  }

  const int b = static_cast<int>(forward_.size());
  if (!(b >= 2 * l || (ended && b > l))) return;

  loadSteadyState(backwardState_, input_.back());
  for (int i = b - 1; i >= b - l; --i) runBiquadCascade4(backwardState_, kCoefficients, forward_[i]);
  const std::size_t start = filtered.size();
  filtered.resize(start + (b - l));
  for (int i = b - l - 1; i >= 0; --i)
    filtered[start + i] = runBiquadCascade4(backwardState_, kCoefficients, forward_[i]);

  forward_.erase(forward_.begin(), forward_.begin() + (b - l));
  input_.erase(input_.begin(), input_.begin() + (b - l));
}

}  // namespace morvanta
