#include "engine/modules/BlockNormNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/DenseMatrix.h"

namespace morvanta {

BlockNormNode::BlockNormNode(ComputeBackend* context, const NormConfig& config)
    : LayerNode(context), config_(config) {}

std::unique_ptr<GraphNode> BlockNormNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<BlockNormNode>(cloneContext(targetStore), config_), targetStore);
}

bool BlockNormNode::bindChildren() {
  gamma_ = beta_ = nullptr;
  if (!config_.affine) return children.empty();
  if (children.size() != 2) return false;
  DenseMatrix* gamma = denseMatrixParam(child(0));
  DenseMatrix* beta = denseMatrixParam(child(1));
  if (gamma == nullptr || beta == nullptr || gamma->rows() != beta->rows() || gamma->columns() != beta->columns())
    return false;
  gamma_ = gamma;
  beta_ = beta;
  return true;
}

void BlockNormNode::process(TensorList& output, TensorList& input) {
  const std::size_t n = input.size();
  const int c = n == 0 ? 0 : input[0].size();
  pool_.fit(output, n, c, context());
  output.endOfStream = input.endOfStream;
  if (c < 1) return;
  const long long width = c;
  const Standardizer standardize =
      makeStandardizer(static_cast<long long>(n) * width, config_.epsilon, [&input, width](long long at) {
        return input[static_cast<std::size_t>(at / width)].get(static_cast<int>(at % width));
      });
  for (std::size_t i = 0; i < n; ++i) {
    const VectorTensor& x = input[i];
    VectorTensor& y = output[i];
    const int row = static_cast<int>(i);
    for (int k = 0; k < c; ++k) {
      const float value = standardize(x.get(k));
      y.set(k, config_.affine ? beta_->get(row, k) + gamma_->get(row, k) * value : value);
    }
  }
}

std::unique_ptr<GraphNode> makeBlockNormNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>) {
  NormConfig config;
  if (!readNormConfig(words, length, config)) return nullptr;
  return std::make_unique<BlockNormNode>(context, config);
}

}  // namespace morvanta
