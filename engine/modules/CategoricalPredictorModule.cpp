/*
 * Checks and sorts the six children of a categorical predictor into typed pointers and makes two
 * work vectors for its owner. It runs no computation itself; the owner reads the parts through the
 * accessors once bindChildren has succeeded.
 */
#include "engine/modules/CategoricalPredictorModule.h"

#include "engine/modules/LayerNode.h"
#include "engine/modules/MultiHeadCategoricalSampler.h"
#include "engine/modules/NormalizerRefNode.h"
#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

CategoricalPredictorModule::CategoricalPredictorModule(ComputeBackend* context) : GraphNode(context) {}

std::unique_ptr<GraphNode> CategoricalPredictorModule::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<CategoricalPredictorModule>(cloneContext(targetStore));
  // The factors are public and may have been changed by the owner, so the clone takes the current
  // values instead of the defaults.
  copy->firstFactor = firstFactor;
  copy->secondFactor = secondFactor;
  return finishClone(std::move(copy), targetStore);
}

bool CategoricalPredictorModule::bindChildren() {
  normalizer_ = nullptr;
  layers_ = {};
  head_ = nullptr;
  if (children.size() != 6) return false;
  auto* normalizer = dynamic_cast<NormalizerRefNode*>(child(0));
  auto* head = dynamic_cast<MultiHeadCategoricalSampler*>(child(4));
  if (normalizer == nullptr || head == nullptr) return false;
  std::array<LayerNode*, 4> layers{};
  // Child 4 is the sampler, so the last layer slot skips it: layers_[3] is child 5.
  const std::size_t positions[4] = {1, 2, 3, 5};
  for (std::size_t i = 0; i < layers.size(); ++i) {
    layers[i] = dynamic_cast<LayerNode*>(child(positions[i]));
    if (layers[i] == nullptr) return false;
  }
  // Stored only after all casts have succeeded, so a failed bind leaves these members null instead
  // of half filled.
  normalizer_ = normalizer;
  layers_ = layers;
  head_ = head;
  for (auto& v : vectors_) v = context()->createVector(kVectorWidth, false);
  return true;
}

std::unique_ptr<GraphNode> makeCategoricalPredictorModule(ComputeBackend* context, const std::uint32_t*, int,
                                                          std::vector<std::uint8_t>) {
  return std::make_unique<CategoricalPredictorModule>(context);
}

}  // namespace morvanta
