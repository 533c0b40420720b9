/*
 * Runs a GRU over a stream, one state update per frame, with weights and biases held by its child
 * parameter nodes. bindChildren() collects and checks them, then reset() builds the zero state,
 * the scratch vectors and the gate bias sums that step() needs. process() steps the node's own
 * state, while other nodes may call step() with a state they keep themselves.
 */
#include "engine/modules/GruNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/WeightMatrix.h"

namespace morvanta {

GruNode::GruNode(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> GruNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GruNode>(cloneContext(targetStore)), targetStore);
}

bool GruNode::bindChildren() {
  bound_ = false;
  if (children.size() != 12) return false;
  // Input parameters sit at children 0 to 5 and hidden ones at 6 to 11. The candidate, g = 2,
  // takes 4 and 5 for the input and 10 and 11 for the hidden side. A failure can leave some
  // pointers filled, so bound_ decides whether they may be used.
  for (int g = 0; g < 3; ++g) {
    inputWeights_[g] = matrixParam(child(2 * g));
    inputBias_[g] = vectorParam(child(2 * g + 1));
    hiddenWeights_[g] = matrixParam(child(6 + 2 * g));
    hiddenBias_[g] = vectorParam(child(6 + 2 * g + 1));
    if (!inputWeights_[g] || !inputBias_[g] || !hiddenWeights_[g] || !hiddenBias_[g]) return false;
  }
  // The reset gate's input matrix sets both widths, and all other parameters must agree with it.
  const int h = inputWeights_[0]->rows();
  const int in = inputWeights_[0]->columns();
  if (h < 1) return false;
  for (int g = 0; g < 3; ++g) {
    if (inputWeights_[g]->rows() != h || inputWeights_[g]->columns() != in) return false;
    if (hiddenWeights_[g]->rows() != h || hiddenWeights_[g]->columns() != h) return false;
    if (inputBias_[g]->size() != h || hiddenBias_[g]->size() != h) return false;
  }
  bound_ = true;
  reset();
  return true;
}

void GruNode::reset() {
  resetChildren();
  if (!bound_) return;
  const int h = hiddenSize();
  ComputeBackend* backend = context();
  hidden_ = backend->createVector(h, true);
  resetGate_ = backend->createVector(h, true);
  updateGate_ = backend->createVector(h, true);
  candidate_ = backend->createVector(h, true);
  resetBiasSum_ = backend->createVector(h, true);
  updateBiasSum_ = backend->createVector(h, true);
  // These sums are taken once per reset, so a later change to a gate bias has no effect until the
  // next one. The candidate has no such sum because its hidden bias is scaled by the reset gate
  // and its input bias is not: with r = 0.5 and both biases 2, they add 3, not 4.
  inputBias_[kReset]->combine(*resetBiasSum_, *hiddenBias_[kReset]);
  inputBias_[kUpdate]->combine(*updateBiasSum_, *hiddenBias_[kUpdate]);
}

int GruNode::inputSize() const { return bound_ ? inputWeights_[0]->columns() : 0; }

int GruNode::hiddenSize() const { return bound_ ? inputWeights_[0]->rows() : 0; }

void GruNode::step(VectorTensor& hidden, const VectorTensor& input) {
  ENGINE_CHECK(bound_, "GRU used before a successful bind");
  ENGINE_CHECK(input.size() == inputSize(), "frame width does not fit the GRU");
  ENGINE_CHECK(hidden.size() == hiddenSize(), "state width does not fit the GRU");
  VectorTensor& r = *resetGate_;
  VectorTensor& z = *updateGate_;
  VectorTensor& n = *candidate_;

  // Both gates and the candidate read the old state, so hidden must stay unchanged until all three
  // are done.
  applyLinear(*inputWeights_[kReset], r, input);
  accumulateLinear(*hiddenWeights_[kReset], r, hidden);
  resetBiasSum_->combineInto(r);
  r.logisticSigmoid(r);

  applyLinear(*inputWeights_[kUpdate], z, input);
  accumulateLinear(*hiddenWeights_[kUpdate], z, hidden);
  updateBiasSum_->combineInto(z);
  z.logisticSigmoid(z);

  // The hidden side is finished first so that r scales it alone, before the input side is added.
  applyLinear(*hiddenWeights_[kCandidate], n, hidden);
  hiddenBias_[kCandidate]->combineInto(n);
  r.combineInto2(n);
  accumulateLinear(*inputWeights_[kCandidate], n, input);
  inputBias_[kCandidate]->combineInto(n);
  n.hyperbolicTangent(n);

  // h = z * h + (1 - z) * n; the reset gate is free now and holds 1 - z.
  z.complementTo(r);
  // With z = 0.75, h = 0.4 and n = -0.8, r goes from 0.25 to -0.2, hidden becomes 0.3, and their
  // sum is the new state 0.1.
  n.combineInto2(r);
  z.combineInto2(hidden);
  r.combineInto(hidden);
}

void GruNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(bound_, "GRU used before a successful bind");
  pool_.fit(output, input.size(), hiddenSize(), context());
  // The state carries on from the previous call, so a stream may be split over several calls. Each
  // output is a copy, since the next frame overwrites hidden_.
  for (std::size_t i = 0; i < input.size(); ++i) {
    step(*hidden_, input[i]);
    hidden_->copyTo(output[i]);
  }
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeGruNode(ComputeBackend* context, const std::uint32_t*, int, std::vector<std::uint8_t>) {
  return std::make_unique<GruNode>(context);
}

}  // namespace morvanta
