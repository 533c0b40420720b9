#include "engine/ops/LeakyRecurrentNode.h"

#include <cmath>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/Limits.h"
#include "engine/ops/OperatorSupport.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/WeightMatrix.h"

namespace morvanta {

LeakyRecurrentNode::LeakyRecurrentNode(ComputeBackend* context) : RecurrentLayer(context) {}

std::unique_ptr<GraphNode> LeakyRecurrentNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<LeakyRecurrentNode>(cloneContext(targetStore)), targetStore);
}

bool LeakyRecurrentNode::bindChildren() {
  main_ = conditioning_ = nullptr;
  bias_ = leak_ = initial_ = nullptr;
  if (children.size() != 5) return false;
  WeightMatrix* main = matrixParam(child(0));
  WeightMatrix* conditioning = matrixParam(child(1));
  VectorTensor* bias = nullptr;
  if (main == nullptr || conditioning == nullptr || !optionalVectorParam(child(2), bias)) return false;
  VectorTensor* leak = vectorParam(child(3));
  VectorTensor* initial = vectorParam(child(4));
  const int rows = main->rows();
  if (rows < 1 || rows > limits::kMaxWidth || conditioning->rows() != rows) return false;
  if (leak == nullptr || initial == nullptr || leak->size() != rows || initial->size() != rows) return false;
  if (!absentOrSized(bias, rows)) return false;
  for (int i = 0; i < rows; ++i) {
    const float l = leak->get(i);
    if (!(l >= 0.0f && l <= 1.0f)) return false;
  }
  main_ = main;
  conditioning_ = conditioning;
  bias_ = bias;
  leak_ = leak;
  initial_ = initial;
  state_ = context()->createVector(rows, false);
  target_ = context()->createVector(rows, true);
  zeroConditioning_ = context()->createVector(conditioning->columns(), true);
  mainScratch_.reset();
  conditioningScratch_.reset();
  reset();
  return true;
}

void LeakyRecurrentNode::reset() {
  resetChildren();
  if (initial_ != nullptr) initial_->copyTo(*state_);
}

int LeakyRecurrentNode::mainWidth() const { return main_ != nullptr ? main_->columns() : 0; }
int LeakyRecurrentNode::conditioningWidth() const { return conditioning_ != nullptr ? conditioning_->columns() : 0; }
int LeakyRecurrentNode::outputWidth() const { return main_ != nullptr ? main_->rows() : 0; }

const VectorTensor& LeakyRecurrentNode::fitted(const VectorTensor& frame, std::unique_ptr<VectorTensor>& scratch,
                                               int width) {
  if (frame.size() == width) return frame;
  ++mismatches_;
  if (!scratch || scratch->size() != width) scratch = context()->createVector(width, true);
  copyElements(*scratch, 0, frame, 0, width);
  return *scratch;
}

void LeakyRecurrentNode::processConditioned(TensorList& output, TensorList& input, const TensorList& conditioning) {
  ENGINE_CHECK(main_ != nullptr, "recurrent layer used before a successful bind");
  const std::size_t n = input.size();
  const int rows = main_->rows();
  pool_.fit(output, n, rows, context());
  for (std::size_t i = 0; i < n; ++i) {
    const VectorTensor& x = fitted(input[i], mainScratch_, main_->columns());
    const VectorTensor& c = i < conditioning.size()
                                ? fitted(conditioning[i], conditioningScratch_, conditioning_->columns())
                                : *zeroConditioning_;
    applyLinear(*main_, *target_, x);
    accumulateLinear(*conditioning_, *target_, c);
    if (bias_ != nullptr) bias_->combineInto(*target_);
    for (int r = 0; r < rows; ++r) {
      const float l = leak_->get(r);
      const float s = l * state_->get(r) + (1.0f - l) * target_->get(r);
      state_->set(r, std::isfinite(s) ? s : 0.0f);
    }
    state_->copyTo(output[i]);
  }
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeLeakyRecurrentNode(ComputeBackend* context, const std::uint32_t*, int length,
                                                  std::vector<std::uint8_t>) {
  if (length != 0) return nullptr;
  return std::make_unique<LeakyRecurrentNode>(context);
}

}  // namespace morvanta
