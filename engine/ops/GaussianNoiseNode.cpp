#include "engine/ops/GaussianNoiseNode.h"

#include <cmath>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/ops/Pcg32.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

float NormalSampler::draw(Pcg32& generator) {
  if (hasCached) {
    hasCached = false;
    return cached * deviation + mean;
  }
  constexpr float kUnit = 2.3283064e-10f;  // 2^-32
  float p = 0.0f, q = 0.0f, s = 0.0f;
  for (;;) {
    const std::uint32_t o1 = generator.next();
    const std::uint32_t o2 = generator.next();
    p = static_cast<float>(o1) * kUnit * 2.0f - 1.0f;
    q = static_cast<float>(o2) * kUnit * 2.0f - 1.0f;
    s = p * p + q * q;
    if (q != 0.0f && p != 0.0f && s < 1.0f) break;
  }
  float logS = 0.0f;
  if (s > 0.0001f) {
    logS = std::log(s);
  } else {
    // Rescale a tiny radius so that s neither underflows nor loses digits.
    const int g = std::ilogb(std::fmax(std::fabs(p), std::fabs(q)));
    p = std::scalbn(p, -g);
    q = std::scalbn(q, -g);
    s = p * p + q * q;
    logS = std::log(s) + static_cast<float>(g) * 1.3862944f;
  }
  const float h = std::sqrt(-2.0f * logS / s);
  cached = swap ? p * h : q * h;
  hasCached = true;
  return (swap ? q * h : p * h) * deviation + mean;
}

GaussianNoiseNode::GaussianNoiseNode(ComputeBackend* context, int noiseSize)
    : GraphNode(context), noiseSize_(noiseSize), noise_(static_cast<std::size_t>(noiseSize)) {}

std::unique_ptr<GraphNode> GaussianNoiseNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GaussianNoiseNode>(cloneContext(targetStore), noiseSize_), targetStore);
}

bool GaussianNoiseNode::bindChildren() {
  if (!bindScalerAndLayer(*this, scaler_, layer_) || !acceptsWidth(layer_, noiseSize_ + 2)) return false;
  pool_.fit(work_, 1, noiseSize_ + 2, context());
  work_.endOfStream = true;
  return true;
}

void GaussianNoiseNode::process(VectorTensor& output, const float* noise, float condition, float extra,
                                float noiseScale) {
  const float v = scaler_->normalize(0, condition, true);
  VectorTensor& in = work_[0];
  for (int i = 0; i < noiseSize_; ++i) in.set(i, noise[i] * noiseScale);
  in.set(noiseSize_, v);
  in.set(noiseSize_ + 1, extra);
  layer_->process(out_, work_);
  if (out_.empty()) {
    tally_.note();
    output.zero();
    return;
  }
  tally_.copyWhole(output, out_[0]);
}

void GaussianNoiseNode::processWithNoise(VectorTensor& output, std::uint64_t state, float condition, float extra,
                                         float noiseScale) {
  Pcg32 generator{state};
  NormalSampler sampler;
  for (float& x : noise_) x = sampler.draw(generator);
  process(output, noise_.data(), condition, extra, noiseScale);
}

// Exactly 2 bytes: the noise size n as an unsigned 16-bit value (0 allowed).
std::unique_ptr<GraphNode> makeGaussianNoiseNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                 std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(2)) return nullptr;
  return std::make_unique<GaussianNoiseNode>(context, halfWord(block, 0));
}

}  // namespace morvanta
