#include "engine/modules/ActivationNodes.h"

#include <cmath>

#include "engine/modules/ParameterWords.h"

namespace morvanta {

std::unique_ptr<GraphNode> ReluNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<ReluNode>(cloneContext(targetStore)), targetStore);
}
void ReluNode::apply(VectorTensor& output, const VectorTensor& input) { input.relu(output); }

std::unique_ptr<GraphNode> TanhNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<TanhNode>(cloneContext(targetStore)), targetStore);
}
void TanhNode::apply(VectorTensor& output, const VectorTensor& input) { input.hyperbolicTangent(output); }

std::unique_ptr<GraphNode> SigmoidNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<SigmoidNode>(cloneContext(targetStore)), targetStore);
}
void SigmoidNode::apply(VectorTensor& output, const VectorTensor& input) { input.logisticSigmoid(output); }

LeakyReluNode::LeakyReluNode(ComputeBackend* context, float slope) : ElementwiseNode(context), slope_(slope) {}
std::unique_ptr<GraphNode> LeakyReluNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LeakyReluNode>(cloneContext(targetStore), slope_), targetStore);
}
void LeakyReluNode::apply(VectorTensor& output, const VectorTensor& input) { input.leakyRelu(output, slope_); }

EluNode::EluNode(ComputeBackend* context, float alpha) : ElementwiseNode(context), alpha_(alpha) {}
std::unique_ptr<GraphNode> EluNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<EluNode>(cloneContext(targetStore), alpha_), targetStore);
}
void EluNode::apply(VectorTensor& output, const VectorTensor& input) { input.elu(output, alpha_); }

std::unique_ptr<GraphNode> IdentityNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<IdentityNode>(cloneContext(targetStore)), targetStore);
}
void IdentityNode::apply(VectorTensor& output, const VectorTensor& input) {
  if (&output != &input) input.copyTo(output);
}

std::unique_ptr<GraphNode> SiluNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<SiluNode>(cloneContext(targetStore)), targetStore);
}
void SiluNode::apply(VectorTensor& output, const VectorTensor& input) {
  input.logisticSigmoid(output);
  input.combineInto2(output);
}

std::unique_ptr<GraphNode> GeluNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GeluNode>(cloneContext(targetStore)), targetStore);
}
void GeluNode::apply(VectorTensor& output, const VectorTensor& input) {
  const int n = input.size();
  for (int i = 0; i < n; ++i) {
    const float x = input.get(i);
    output.set(i, 0.5f * (1.0f + std::erf(x * 0.70710677f)) * x);
  }
}

std::unique_ptr<GraphNode> makeReluNode(ComputeBackend* context, const std::uint32_t*, int, std::vector<std::uint8_t>) {
  return std::make_unique<ReluNode>(context);
}

std::unique_ptr<GraphNode> makeTanhNode(ComputeBackend* context, const std::uint32_t*, int, std::vector<std::uint8_t>) {
  return std::make_unique<TanhNode>(context);
}

std::unique_ptr<GraphNode> makeSigmoidNode(ComputeBackend* context, const std::uint32_t*, int,
                                           std::vector<std::uint8_t>) {
  return std::make_unique<SigmoidNode>(context);
}

std::unique_ptr<GraphNode> makeLeakyReluNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>) {
  float slope = 0.0f;
  if (!readSingleFiniteFloat(words, length, slope)) return nullptr;
  return std::make_unique<LeakyReluNode>(context, slope);
}

std::unique_ptr<GraphNode> makeEluNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                       std::vector<std::uint8_t>) {
  float alpha = 0.0f;
  if (!readSingleFiniteFloat(words, length, alpha)) return nullptr;
  return std::make_unique<EluNode>(context, alpha);
}

std::unique_ptr<GraphNode> makeIdentityNode(ComputeBackend* context, const std::uint32_t*, int,
                                            std::vector<std::uint8_t>) {
  return std::make_unique<IdentityNode>(context);
}

std::unique_ptr<GraphNode> makeSiluNode(ComputeBackend* context, const std::uint32_t*, int, std::vector<std::uint8_t>) {
  return std::make_unique<SiluNode>(context);
}

std::unique_ptr<GraphNode> makeGeluNode(ComputeBackend* context, const std::uint32_t*, int, std::vector<std::uint8_t>) {
  return std::make_unique<GeluNode>(context);
}

}  // namespace morvanta
