/*
 * Applies a weight matrix and an optional bias to frames, either one at a time through applyOne()
 * or as a whole block through process(). bindChildren() sets the pointers that both paths and the
 * width queries read. process() gathers raw pointers to the frames and hands them to one batched
 * product, then adds the bias to each result.
 */
#include "engine/modules/LinearNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/WeightMatrix.h"

namespace morvanta {

LinearNode::LinearNode(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> LinearNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LinearNode>(cloneContext(targetStore)), targetStore);
}

bool LinearNode::bindChildren() {
  weights_ = nullptr;
  bias_ = nullptr;
  if (children.empty() || children.size() > 2) return false;
  WeightMatrix* weights = matrixParam(child(0));
  if (weights == nullptr) return false;
  VectorTensor* bias = nullptr;
  if (children.size() == 2 && !optionalVectorParam(child(1), bias)) return false;
  // A 3 x 5 matrix takes frames of 5 values and makes frames of 3, so a bias must have 3 values.
  // With a single child the bias stays null and passes.
  if (!absentOrSized(bias, weights->rows())) return false;
  weights_ = weights;
  bias_ = bias;
  return true;
}

int LinearNode::inputSize() const { return weights_ != nullptr ? weights_->columns() : 0; }

int LinearNode::outputSize() const { return weights_ != nullptr ? weights_->rows() : 0; }

// Before a bind the answer is kAnyWidth, meaning unknown, whereas inputSize() gives 0.
int LinearNode::acceptedWidth() const { return weights_ != nullptr ? weights_->columns() : kAnyWidth; }

int LinearNode::producedWidth(int) const { return weights_ != nullptr ? weights_->rows() : kAnyWidth; }

void LinearNode::applyOne(VectorTensor& output, const VectorTensor& input, bool accumulate) const {
  ENGINE_CHECK(weights_ != nullptr, "linear layer used before a successful bind");
  ENGINE_CHECK(input.size() == weights_->columns(), "frame width does not fit the linear layer");
  ENGINE_CHECK(output.size() == weights_->rows(), "output width does not fit the linear layer");
  if (accumulate)
    accumulateLinear(*weights_, output, input);
  else
    applyLinear(*weights_, output, input);
  // Added after the product in both modes, so an accumulating call adds the bias to the output as
  // well.
  if (bias_ != nullptr) bias_->combineInto(output);
}

void LinearNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(weights_ != nullptr, "linear layer used before a successful bind");
  const std::size_t n = input.size();
  // Every frame is checked before the output is resized or written.
  for (std::size_t i = 0; i < n; ++i)
    ENGINE_CHECK(input[i].size() == weights_->columns(), "frame width does not fit the linear layer");
  pool_.fit(output, n, weights_->rows(), context());
  if (n > 0) {
    // These vectors keep their capacity between calls, so blocks no larger than an earlier one
    // need no allocation here.
    outputs_.resize(n);
    inputs_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      outputs_[i] = output.tensors[i].get();
      inputs_[i] = input.tensors[i].get();
    }
    // Overwrites whatever the reused output vectors held, so the bias can only be added
    // afterwards.
    weights_->applyBatch(outputs_.data(), inputs_.data(), static_cast<int>(n), WeightMatrix::kOverwrite);
    if (bias_ != nullptr)
      for (std::size_t i = 0; i < n; ++i) bias_->combineInto(output[i]);
  }
  // Copied for an empty block too, so that an end of stream without frames is still passed on.
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeLinearNode(ComputeBackend* context, const std::uint32_t*, int,
                                          std::vector<std::uint8_t>) {
  return std::make_unique<LinearNode>(context);
}

}  // namespace morvanta
