/*
 * Standardises each frame from its own values and optionally applies a learned scale and offset
 * per element. bindAffine() supplies those two vectors, and process() works frame by frame with no
 * state carried from one frame to the next.
 */
#include "engine/modules/LayerNormNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

std::unique_ptr<GraphNode> LayerNormNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LayerNormNode>(cloneContext(targetStore), config_), targetStore);
}

// Both pointers are stored together after the size check, so a non-null gamma_ implies a beta_ of
// the same size.
bool LayerNormNode::bindAffine(const GraphNode* gamma, const GraphNode* beta) {
  VectorTensor* g = vectorParam(gamma);
  VectorTensor* b = vectorParam(beta);
  if (g == nullptr || b == nullptr || g->size() != b->size()) return false;
  gamma_ = g;
  beta_ = b;
  return true;
}

int LayerNormNode::acceptedWidth() const { return gamma_ != nullptr ? gamma_->size() : kAnyWidth; }

void LayerNormNode::process(TensorList& output, TensorList& input) {
  const int c = prepareOutput(output, input);
  // An empty block has no frame whose width could be compared, so it skips the check.
  if (config_.affine && !input.empty())
    ENGINE_CHECK(c == gamma_->size(), "frame width does not fit the layer norm's scale");
  for (std::size_t i = 0; i < input.size(); ++i) {
    const VectorTensor& x = input[i];
    VectorTensor& y = output[i];
    const Standardizer standardize =
        makeStandardizer(c, config_.epsilon, [&x](long long k) { return x.get(static_cast<int>(k)); });
    for (int k = 0; k < c; ++k) {
      const float value = standardize(x.get(k));
      // With gamma 2 and beta 0.5, a standardised value of -1 becomes 0.5 + 2 x -1 = -1.5.
      y.set(k, config_.affine ? beta_->get(k) + gamma_->get(k) * value : value);
    }
  }
}

std::unique_ptr<GraphNode> makeLayerNormNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>) {
  NormConfig config;
  if (!readNormConfig(words, length, config)) return nullptr;
  return std::make_unique<LayerNormNode>(context, config);
}

}  // namespace morvanta
