/*
 * Turns the outputs of two child layers into one biquad cascade per feature frame and runs queued
 * audio through them, fading from each frame's filter to the next. pushFeatures appends
 * coefficient frames to one ring and pushAudio appends audio to another. Only pushAudio takes
 * frames off both while streaming, so output leaves on an audio push and only as far as both rings
 * reach. bindChildren has to come first, because it finds the layers and sizes the scratch;
 * prepare sets the hop before any audio.
 */
#include "engine/voice/PoleZeroFilterNode.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

// Frames the rings hold without growing, beyond the warm-up.
constexpr std::size_t kQueuedFrames = 64;
// The divisor floor of the pole limiter, so a pole at 0 stays at 0.
constexpr float kPoleFloor = 0.00001f;

// Maps a non-finite input to infinity, so the comparisons in pairPolesAndZeros order it last
// instead of meeting a NaN, which would compare false with everything.
float squaredNorm(std::complex<float> z) {
  if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) return INFINITY;
  return z.real() * z.real() + z.imag() * z.imag();
}

std::unique_ptr<GraphNode> makePoleZeroFilterNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                  std::vector<std::uint8_t> /*blob: released on return*/) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(6)) return nullptr;
  const int first = block.uint16(0);
  const int sections = block.uint16(1);
  const int warmup = block.uint16(2);
  // The section cap is more than a memory limit: pairPolesAndZeros marks the used zeros in one
  // 64-bit mask.
  if (first == 0 || sections == 0 || sections > limits::kMaxSectionCount || warmup > limits::kMaxWarmupFrames) {
    return nullptr;
  }
  return std::make_unique<PoleZeroFilterNode>(context, first, sections, warmup);
}

}  // namespace

// With a constant input x a section settles at y = x (1 + b1 + b2) / d, and its state follows from
// s0 = y - x and s1 = b2 x - a2 y. For b1 = 1, a1 = -0.5, b2 = a2 = 0 and x = 1, d is 0.5, y is 4
// and the state is (3, 0). The frame's gain is left out, since biquadCascade applies it after the
// state.
void cascadeSteadyState(float* state, const float* frame, int sectionCount) {
  double level = 1.0;
  for (int i = 0; i < sectionCount; ++i) {
    const float* s = frame + 1 + 4 * i;
    const double b1 = s[0], b2 = s[1], a1 = s[2], a2 = s[3];
    const double d = 1.0 + a1 + a2;
    if (d > 0.00001) {
      state[2 * i] = static_cast<float>((b1 + b2 - a1 - a2) * level / d);
      state[2 * i + 1] = static_cast<float>(((a1 + 1.0) * b2 - (b1 + 1.0) * a2) * level / d);
      // This section's settled output is the next one's constant input. A section that takes the
      // other branch passes the level on unchanged.
      level = level * (1.0 + b1 + b2) / d;
    } else {
      state[2 * i] = 0.0f;
      state[2 * i + 1] = 0.0f;
    }
  }
}

void biquadCascade(float* output, const float* input, int count, float* state, const float* frame, int sectionCount) {
  const float gain = frame[0];
  for (int k = 0; k < count; ++k) {
    float x = input[k];
    for (int i = 0; i < sectionCount; ++i) {
      const float* c = frame + 1 + 4 * i;
      float* s = state + 2 * i;
      const float y = s[0] + x;
      // Needs the old s[1], so it has to run before the next line overwrites it.
      s[0] = c[0] * x + s[1] - c[2] * y;
      s[1] = c[1] * x - c[3] * y;
      x = y;
    }
    output[k] = x * gain;
  }
}

PoleZeroFilterNode::PoleZeroFilterNode(ComputeBackend* context, int firstParameter, int sectionCount, int warmupFrames)
    : SpectralNode(context, firstParameter), sectionCount_(sectionCount), warmupFrames_(warmupFrames) {
  ENGINE_CHECK(sectionCount >= 1 && warmupFrames >= 0, "a pole-zero filter without sections");
}

// Carries over the settings and the hop; queued frames, filter state and counters are not copied
// here.
std::unique_ptr<GraphNode> PoleZeroFilterNode::clone(ParameterStore* targetStore) const {
  auto copy =
      std::make_unique<PoleZeroFilterNode>(cloneContext(targetStore), firstParameter_, sectionCount_, warmupFrames_);
  copy->hop_ = hop_;
  return finishClone(std::move(copy), targetStore);
}

bool PoleZeroFilterNode::bindChildren() {
  LayerNode* layers[2] = {};
  // Cleared first, so a failed bind leaves no pointer to an earlier child.
  poleZeroLayer_ = gainLayer_ = nullptr;
  if (!bindLayerChildren(2, layers)) return false;
  poleZeroLayer_ = layers[0];
  gainLayer_ = layers[1];
  const auto n = static_cast<std::size_t>(sectionCount_);
  poles_.assign(n, {});
  zeros_.assign(n, {});
  order_.assign(n, 0);
  state_.assign(2 * n, 0.0f);
  coefficients_.setWidth(1 + 4 * sectionCount_);
  coefficients_.reserve(kQueuedFrames + static_cast<std::size_t>(warmupFrames_) + 2);
  pending_.reserve(kQueuedFrames + static_cast<std::size_t>(warmupFrames_) + 2);
  return true;
}

void PoleZeroFilterNode::prepare(std::shared_ptr<BufferPool> hopPool, int hop) {
  // The base call checks that the hop is in range before it is used as a size below.
  SpectralNode::prepare(std::move(hopPool), hop);
  work_.assign(static_cast<std::size_t>(hop), 0.0f);
}

// state_ is not cleared here: stateResetDue_ makes pushAudio overwrite all of it before the next
// sample is filtered. The sanitized and unstable counters run on across streams.
void PoleZeroFilterNode::reset() {
  resetChildren();
  preRollDue_ = true;
  stateResetDue_ = true;
  lastFeatures_ = false;
  audioEnded_ = false;
  clearTensorList(poleZeroOutput_);
  clearTensorList(gainOutput_);
  coefficients_.clear();
  pending_.clear();
}

// Sorts the poles by | |p|^2 - 1 | and lets each in turn take the closest zero still free. Poles
// of magnitude 0.5 and 0.95 have keys 0.75 and 0.0975, so the second chooses first and becomes
// section 0.
void PoleZeroFilterNode::pairPolesAndZeros(float* frame) {
  const int n = sectionCount_;
  // Insertion sort (stable, allocation-free) by distance from the unit circle.
  for (int i = 0; i < n; ++i) order_[static_cast<std::size_t>(i)] = i;
  auto key = [this](int i) { return std::fabs(squaredNorm(poles_[static_cast<std::size_t>(i)]) - 1.0f); };
  for (int i = 1; i < n; ++i) {
    const int moving = order_[static_cast<std::size_t>(i)];
    const float k = key(moving);
    int j = i;
    for (; j > 0 && key(order_[static_cast<std::size_t>(j - 1)]) > k; --j) {
      order_[static_cast<std::size_t>(j)] = order_[static_cast<std::size_t>(j - 1)];
    }
    order_[static_cast<std::size_t>(j)] = moving;
  }
  std::uint64_t used = 0;
  for (int s = 0; s < n; ++s) {
    const std::complex<float> p = poles_[static_cast<std::size_t>(order_[static_cast<std::size_t>(s)])];
    int best = -1;
    float bestDistance = 0.0f;
    for (int z = 0; z < n; ++z) {
      if ((used >> z) & 1u) continue;
      const float distance = squaredNorm(p - zeros_[static_cast<std::size_t>(z)]);
      // The best < 0 test accepts the first free zero even at an infinite distance, so best is a
      // valid index when it is used below.
      if (best < 0 || distance < bestDistance) {
        best = z;
        bestDistance = distance;
      }
    }
    used |= std::uint64_t{1} << best;
    const std::complex<float> z = zeros_[static_cast<std::size_t>(best)];
    float* section = frame + 1 + 4 * s;
    // Each complex value stands for itself and its conjugate, which makes the coefficients real:
    // (1 - z z^-1)(1 - z* z^-1) has the terms -2 Re(z) and |z|^2. A pole at 0.6 + 0.6i gives a1 =
    // -1.2 and a2 = 0.72.
    section[0] = -2.0f * z.real();
    section[1] = squaredNorm(z);
    section[2] = -2.0f * p.real();
    section[3] = squaredNorm(p);
  }
}

void PoleZeroFilterNode::pushFeatures(TensorList& features) {
  lastFeatures_ = features.endOfStream;
  poleZeroLayer_->process(poleZeroOutput_, features);
  gainLayer_->process(gainOutput_, features);
  const int n = sectionCount_;
  for (std::size_t i = 0; i < features.size(); ++i) {
    float* frame = coefficients_.push_back();
    // A missing or non-finite value arrives here as 0, which means a gain of 1 and not silence.
    float logGain = layerValue(gainOutput_, i, 0);
    if (logGain < kMinLogGain || logGain > kMaxLogGain) {
      logGain = std::clamp(logGain, kMinLogGain, kMaxLogGain);
      ++sanitizedValues_;
    }
    frame[0] = std::exp(logGain);
    for (int j = 0; j < n; ++j) {
      const std::complex<float> q(layerValue(poleZeroOutput_, i, 2 * j), layerValue(poleZeroOutput_, i, 2 * j + 1));
      const float m = std::hypot(q.real(), q.imag());
      // Shortens q to length tanh(m) and keeps its angle: q = 3 + 4i has m = 5 and becomes about
      // 0.59995 + 0.79993i.
      poles_[static_cast<std::size_t>(j)] = q * (std::tanh(m) / std::max(m, kPoleFloor));
      // Zeros stay where the layer puts them, since they don't affect the stability of the
      // recursion. With n = 2 the poles are values 0 to 3 and the zeros values 4 to 7.
      zeros_[static_cast<std::size_t>(j)] = {layerValue(poleZeroOutput_, i, 2 * n + 2 * j),
                                             layerValue(poleZeroOutput_, i, 2 * n + 2 * j + 1)};
    }
    pairPolesAndZeros(frame);
  }
  // The copy gives the last audio frame a filter to fade to. It also works when the end mark comes
  // with an empty batch, because pushAudio leaves the newest coefficient frame in the ring.
  if (lastFeatures_ && !coefficients_.empty()) {
    // After the push: it may have moved the storage.
    float* copy = coefficients_.push_back();
    std::copy_n(coefficients_[coefficients_.size() - 2], coefficients_.width(), copy);
  }
}

// Keeps pending_ laid out as warmupFrames_ frames of history followed by the frames still to be
// filtered. Every audio frame that leaves needs its own coefficient frame and the one after it.
void PoleZeroFilterNode::pushAudio(BufferList& out, BufferList& audio) {
  beginAudioBatch(out, audio);
  const int length = warmupFrames_;
  // Gives the first real frame a history by repeating the stream's first sample. An empty batch
  // can't supply that sample, so the pre-roll stays due, though the end mark has already been
  // passed on.
  if (preRollDue_) {
    if (audio.empty()) return;
    const float first = (*audio[0])[0];
    for (int i = 0; i < length; ++i) {
      PooledBuffer frame = acquireFrame();
      std::fill(frame->begin(), frame->end(), first);
      pending_.push_back(std::move(frame));
    }
    preRollDue_ = false;
  }
  queueAudio(audio);
  // With a warm-up of 2, five pending frames and three coefficient frames, min(5 - 2, 3 - 1) = 2
  // frames leave. The arithmetic is signed because an empty coefficient ring gives -1.
  const long long g =
      std::min(static_cast<long long>(pending_.size()) - length, static_cast<long long>(coefficients_.size()) - 1);
  if (g <= 0) return;
  const int n = sectionCount_;
  float* state = state_.data();
  float* work = work_.data();
  for (long long h = 0; h < g; ++h) {
    const auto index = static_cast<std::size_t>(h);
    const float* oldFrame = coefficients_[index];
    const float* newFrame = coefficients_[index + 1];
    const float* x = pending_[index + static_cast<std::size_t>(length)]->data();
    PooledBuffer output = acquireFrame();
    float* y = output->data();
    if (stateResetDue_) {
      cascadeSteadyState(state, oldFrame, n);
      // The cascade is linear, so the steady state for an input of 1 times x[0] is the one for a
      // constant x[0]; the stream starts without a step.
      for (int k = 0; k < 2 * n; ++k) state[k] *= x[0];
      stateResetDue_ = false;
    }
    // Continues the state that the previous frame's warm-up left. That frame's newFrame is this
    // one's oldFrame, also across calls, so the filter runs on without a break.
    biquadCascade(y, x, hop_, state, oldFrame, n);
    // The incoming filter, from its steady state at the oldest frame of its
    // warm-up through the current frame.
    cascadeSteadyState(state, newFrame, n);
    const float level = (*pending_[index])[0];
    for (int k = 0; k < 2 * n; ++k) state[k] *= level;
    // Each pass overwrites work, so only the last one, over the current frame, is heard; the
    // earlier passes just settle the state. A warm-up of 0 leaves that single pass.
    for (int l = 0; l <= length; ++l) {
      biquadCascade(work, pending_[index + static_cast<std::size_t>(l)]->data(), hop_, state, newFrame, n);
    }
    const float* w = window_.data();
    // At k = 0 the weights are 0 and 1, so the frame begins entirely in the old filter.
    for (int k = 0; k < hop_; ++k) y[k] = work[k] * w[k] + y[k] * w[hop_ + k];
    // The silenced frame is still sent, which keeps output and input frames in step; the next
    // frame starts from a fresh steady state.
    if (silenceIfUnstable(y)) {
      std::fill(state_.begin(), state_.end(), 0.0f);
      stateResetDue_ = true;
    }
    out.buffers.push_back(std::move(output));
  }
  // Both rings drop the same number only after the loop, whose indices count from the old front.
  // The warm-up history and one coefficient frame stay for the next call.
  pending_.pop_front(static_cast<std::size_t>(g));
  coefficients_.pop_front(static_cast<std::size_t>(g));
}

void registerPoleZeroFilterNode(NodeRegistry& registry) {
  registerNodeFactory(registry, keys::kPoleZeroFilterNode, contextFactory(registry, makePoleZeroFilterNode));
}

}  // namespace morvanta
