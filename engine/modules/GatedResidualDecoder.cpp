#include "engine/modules/GatedResidualDecoder.h"

#include "engine/modules/ConvNode.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/LinearNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/RecurrentStepLayer.h"
#include "engine/modules/SamplerInterfaces.h"
#include "engine/modules/StepEmbeddingModule.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

template <typename T>
bool listOf(GraphNode* node, std::vector<T*>& out) {
  auto* list = dynamic_cast<GroupNode*>(node);
  if (list == nullptr) return false;
  for (std::size_t i = 0; i < list->childCount(); ++i) {
    auto* entry = dynamic_cast<T*>(list->child(i));
    if (entry == nullptr) return false;
    out.push_back(entry);
  }
  return true;
}

bool fits(const LinearNode* p, int in, int out) { return p->inputSize() == in && p->outputSize() == out; }

// One frame per frame from the first: stride 1, and padding that covers
// the window's reach.
bool convolvesFramePerFrame(const ConvNode& conv) {
  const ConvConfig& c = conv.config();
  return c.stride == 1 && c.padding == (c.kernelLength - 1) * c.dilation;
}

}  // namespace

GatedResidualDecoder::GatedResidualDecoder(ComputeBackend* context, std::int32_t auxiliaryWord, int frameWidth,
                                           std::int32_t initialValue)
    : AutoregressiveDecoder(context, frameWidth, auxiliaryWord, initialValue) {}

std::unique_ptr<GraphNode> GatedResidualDecoder::clone(ParameterStore* targetStore) const {
  return finishClone(
      std::make_unique<GatedResidualDecoder>(cloneContext(targetStore), auxiliaryWord(), frameWidth(), initialValue()),
      targetStore);
}

bool GatedResidualDecoder::bindChildren() {
  bound_ = false;
  layers_.clear();
  skips_.clear();
  residuals_.clear();
  core_ = nullptr;
  conditioning_ = nullptr;
  sampler_ = nullptr;
  if (children.size() != 6) return false;
  std::vector<StepEmbeddingModule*> layers;
  std::vector<LinearNode*> skips, residuals;
  if (!listOf(child(0), layers) || !listOf(child(1), skips) || !listOf(child(2), residuals)) return false;
  auto* core = dynamic_cast<RecurrentStepLayer*>(child(3));
  auto* conditioning = dynamic_cast<LinearNode*>(child(4));
  auto* sampler = dynamic_cast<SamplerInterface*>(child(5));
  if (core == nullptr || conditioning == nullptr || sampler == nullptr) return false;
  if (skips.size() < layers.size()) return false;

  const int residualWidth = core->outputWidth();
  const int skipWidth = conditioning->outputSize();
  const int inputWidth = conditioning->inputSize();
  if (core->frameWidth() != frameWidth() || residualWidth < 1) return false;
  if (sampler->inputSize() != skipWidth || sampler->outputSize() != frameWidth()) return false;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    const StepEmbeddingModule& m = *layers[i];
    if (m.convolution() == nullptr || !convolvesFramePerFrame(*m.convolution())) return false;
    // The gate gives workWidth values, which replace or update the residual.
    if (m.convolution()->inputSize() != residualWidth || m.workWidth() != residualWidth) return false;
    if (m.projection()->inputSize() != inputWidth) return false;
    if (!fits(skips[i], residualWidth, skipWidth)) return false;
    if (i < residuals.size() && !fits(residuals[i], residualWidth, residualWidth)) return false;
  }
  layers_ = std::move(layers);
  skips_ = std::move(skips);
  residuals_ = std::move(residuals);
  core_ = core;
  conditioning_ = conditioning;
  sampler_ = sampler;
  bound_ = true;
  reset();
  return true;
}

void GatedResidualDecoder::resetState() {
  skipSum_ = context()->createVector(conditioning_->outputSize(), true);
  residual_ = context()->createVector(core_->outputWidth(), true);
  gated_ = context()->createVector(core_->outputWidth(), true);
  zeros_ = context()->createVector(2 * core_->outputWidth(), true);
}

void GatedResidualDecoder::step(VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(bound_, "decoder used before a successful bind");
  core_->step(*residual_, previous());
  conditioning_->applyOne(*skipSum_, input, false);
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    StepEmbeddingModule& m = *layers_[i];
    TensorList& frames = m.convolutionOutput();
    VectorTensor* c = stepOneFrame(*m.convolution(), frames, *residual_);
    if (c == nullptr) {
      zeros_->zero();
      c = zeros_.get();
    }
    m.projection()->applyOne(*c, input, true);
    c->splitInto(m.halves());
    m.firstHalf().hyperbolicTangent(m.firstHalf());
    m.secondHalf().logisticSigmoid(m.secondHalf());
    m.firstHalf().combine2(*gated_, m.secondHalf());
    skips_[i]->applyOne(*skipSum_, *gated_, true);
    if (i < residuals_.size())
      residuals_[i]->applyOne(*residual_, *gated_, true);
    else
      gated_->copyTo(*residual_);
  }
  sampler_->sample(previous(), *skipSum_);
  previous().copyTo(output);
}

std::unique_ptr<GraphNode> makeGatedResidualDecoder(ComputeBackend* context, const std::uint32_t* words, int length,
                                                    std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(12)) return nullptr;
  const std::int32_t frame = block.int32(1);
  if (frame < 1 || frame > limits::kMaxWidth) return nullptr;
  return std::make_unique<GatedResidualDecoder>(context, block.int32(0), frame, block.int32(2));
}

}  // namespace morvanta
