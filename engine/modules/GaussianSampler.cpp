#include "engine/modules/GaussianSampler.h"

#include <cmath>

#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

GaussianSampler::GaussianSampler(ComputeBackend* context, float spreadFloor)
    : GraphNode(context), spreadFloor_(spreadFloor) {}

std::unique_ptr<GraphNode> GaussianSampler::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<GaussianSampler>(cloneContext(targetStore), spreadFloor_);
  copy->clampBounds = clampBounds;
  copy->spreadFactors = spreadFactors;
  copy->noiseOffset = noiseOffset;
  copy->noiseGain = noiseGain;
  return finishClone(std::move(copy), targetStore);
}

bool GaussianSampler::bindChildren() {
  projection_ = nullptr;
  joint_.reset();
  means_.reset();
  logSpreads_.reset();
  halves_.clear();
  if (children.size() != 1) return false;
  auto* projection = dynamic_cast<LinearNode*>(child(0));
  // Means and log-spreads side by side: an even width of at least 2.
  if (projection == nullptr || projection->outputSize() < 2 || projection->outputSize() % 2 != 0) return false;
  projection_ = projection;
  const int n = outputSize();
  joint_ = context()->createVector(2 * n, true);
  means_ = context()->createVector(n, true);
  logSpreads_ = context()->createVector(n, true);
  halves_ = {means_.get(), logSpreads_.get()};
  return true;
}

int GaussianSampler::outputSize() const { return projection_ != nullptr ? projection_->outputSize() / 2 : 0; }

int GaussianSampler::inputSize() const { return projection_ != nullptr ? projection_->inputSize() : 0; }

void GaussianSampler::sample(VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(projection_ != nullptr, "Gaussian sampler used before a successful bind");
  const int n = outputSize();
  ENGINE_CHECK(output.size() == n, "output width does not fit the Gaussian sampler");
  projection_->applyOne(*joint_, input, false);
  joint_->splitInto(halves_);
  for (int i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const float mean = means_->get(i);
    const float bound = at < clampBounds.size() ? clampBounds[at] : 3.0f;
    const float factor = at < spreadFactors.size() ? spreadFactors[at] : 1.0f;
    if (factor > 0.0f) {
      const float spread = (std::exp(logSpreads_->get(i)) + spreadFloor_) * factor;
      // Not std::clamp: a caller's bound may be negative or NaN.
      float noise = random_.normal() * noiseGain + noiseOffset;
      if (noise < -bound) noise = -bound;
      if (noise > bound) noise = bound;
      output.set(i, spread * noise + mean);
    } else {
      output.set(i, mean);
    }
  }
}

std::unique_ptr<GraphNode> makeGaussianSampler(ComputeBackend* context, const std::uint32_t*, int,
                                               std::vector<std::uint8_t>) {
  return std::make_unique<GaussianSampler>(context, 0.0f);
}

std::unique_ptr<GraphNode> makeGaussianSamplerWithFloor(ComputeBackend* context, const std::uint32_t* words, int length,
                                                        std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(4)) return nullptr;
  return std::make_unique<GaussianSampler>(context, block.float32(0));
}

}  // namespace morvanta
