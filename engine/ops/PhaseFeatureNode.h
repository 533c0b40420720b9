#pragma once

#include <cstdint>
#include <memory>

#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

class FeatureNormalizer;
class LayerNode;

// One feature frame per frame from three blocks and a phase-like value: A,
// B, four raised cosines a quarter period apart of the normalised value e,
// then C, passed through the output layer. The cosines are a smooth,
// wrap-around encoding of e in [0, 1).
//
// Children: a FeatureNormalizer (feature 0 normalises the value, clamped),
// then the output layer. The 16-bit parameter is carried for the owner.
class PhaseFeatureNode : public GraphNode {
 public:
  PhaseFeatureNode(ComputeBackend* context, int parameter) : GraphNode(context), parameter_(parameter) {}
  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  // A, B and C hold one frame per frame of A (each list's frames of its
  // first frame's size); phases holds `phaseCount` values, one per frame.
  void process(TensorList& output, const TensorList& a, const TensorList& b, const TensorList& c, const float* phases,
               int phaseCount);

  // 0.5 + 0.5 cos(2 pi (e + 0.25)), (e), (e - 0.25), (e - 0.5): the sum and
  // product in single precision, the halving and offset in double.
  static void fourCosines(float e, float out[4]);

  int parameter() const { return parameter_; }
  FeatureNormalizer* scaler() const { return scaler_; }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  int parameter_;
  FeatureNormalizer* scaler_ = nullptr;
  LayerNode* layer_ = nullptr;
  TensorList work_;
  OutputPool pool_;
  ShapeTally tally_;
};

}  // namespace morvanta
