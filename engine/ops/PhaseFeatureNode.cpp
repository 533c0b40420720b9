#include "engine/ops/PhaseFeatureNode.h"

#include <cmath>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

std::unique_ptr<GraphNode> PhaseFeatureNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<PhaseFeatureNode>(cloneContext(targetStore), parameter_), targetStore);
}

void PhaseFeatureNode::reset() {
  resetChildren();
  pool_.trim(work_, 0);
  work_.endOfStream = false;
}

bool PhaseFeatureNode::bindChildren() { return bindScalerAndLayer(*this, scaler_, layer_); }

void PhaseFeatureNode::fourCosines(float e, float out[4]) {
  constexpr float kTwoPi = 6.2831855f;
  const float shifts[4] = {0.25f, 0.0f, -0.25f, -0.5f};
  for (int i = 0; i < 4; ++i) {
    const float c = std::cos((e + shifts[i]) * kTwoPi);
    out[i] = static_cast<float>(0.5 + 0.5 * static_cast<double>(c));
  }
}

void PhaseFeatureNode::process(TensorList& output, const TensorList& a, const TensorList& b, const TensorList& c,
                               const float* phases, int phaseCount) {
  const std::size_t frames = a.size();
  if (frames == 0) {
    pool_.trim(output, 0);
    output.endOfStream = a.endOfStream;
    return;
  }
  const int d = a[0].size();
  const int n = b.empty() ? 0 : b[0].size();
  const int m = c.empty() ? 0 : c[0].size();
  if (b.size() < frames || c.size() < frames || phaseCount < static_cast<int>(frames)) tally_.note();
  pool_.fit(work_, frames, d + n + m + 4, context());
  work_.endOfStream = a.endOfStream;
  float cosines[4];
  for (std::size_t i = 0; i < frames; ++i) {
    VectorTensor& out = work_[i];
    const float phase = static_cast<int>(i) < phaseCount ? phases[i] : 0.0f;
    const float e = scaler_->normalize(0, phase, true);
    tally_.copy(out, 0, a[i], 0, d);
    if (i < b.size())
      tally_.copy(out, d, b[i], 0, n);
    else
      zeroElements(out, d, n);
    fourCosines(e, cosines);
    tally_.write(out, d + n, cosines, 4);
    if (i < c.size())
      tally_.copy(out, d + n + 4, c[i], 0, m);
    else
      zeroElements(out, d + n + 4, m);
  }
  layer_->process(output, work_);
}

// Exactly 2 bytes: the 16-bit parameter.
std::unique_ptr<GraphNode> makePhaseFeatureNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(2)) return nullptr;
  return std::make_unique<PhaseFeatureNode>(context, halfWord(block, 0));
}

}  // namespace morvanta
