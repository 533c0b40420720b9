#include "engine/modules/LayerNormNode.h"

#include "engine/modules/BindHelpers.h"

namespace morvanta {

LayerNormNode::LayerNormNode(ComputeBackend* context, const NormConfig& config)
    : LayerNode(context), config_(config) {}

std::unique_ptr<GraphNode> LayerNormNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LayerNormNode>(cloneContext(targetStore), config_), targetStore);
}

bool LayerNormNode::bindChildren() {
  gamma_ = beta_ = nullptr;
  if (!config_.affine) return children.empty();
  if (children.size() != 2) return false;
  VectorTensor* gamma = vectorParam(child(0));
  VectorTensor* beta = vectorParam(child(1));
  if (gamma == nullptr || beta == nullptr || gamma->size() != beta->size()) return false;
  gamma_ = gamma;
  beta_ = beta;
  return true;
}

void LayerNormNode::process(TensorList& output, TensorList& input) {
  const std::size_t n = input.size();
  const int c = n == 0 ? 0 : input[0].size();
  pool_.fit(output, n, c, context());
  output.endOfStream = input.endOfStream;
  for (std::size_t i = 0; i < n; ++i) {
    const VectorTensor& x = input[i];
    VectorTensor& y = output[i];
    const Standardizer standardize =
        makeStandardizer(c, config_.epsilon, [&x](long long k) { return x.get(static_cast<int>(k)); });
    for (int k = 0; k < c; ++k) {
      const float value = standardize(x.get(k));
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
