#pragma once

#include "engine/modules/TensorList.h"

namespace morvanta {

// The statistics with which features are brought into the range a network
// expects and back: a per-element forward map (normalize) and its inverse
// (denormalize). Implementations are also GraphNodes; users find one among
// their children by a cross cast from GraphNode to this interface.
class FeatureNormalizer {
 public:
  virtual ~FeatureNormalizer() = default;

  virtual float normalize(int index, float value, bool clamp) const = 0;
  virtual float denormalize(int index, float value) const = 0;
  // Elements the statistics cover, or 0 when any index is accepted.
  virtual int featureCount() const = 0;

  // output[i] = normalize(i, input[i], clamp) for i < output.size(); the
  // output's size decides the count.
  void normalizeTensor(VectorTensor& output, const VectorTensor& input, bool clamp) const;
  void denormalizeTensor(VectorTensor& output, const VectorTensor& input) const;

  // An empty input empties the output; otherwise the output takes the
  // input's count and the size of its first tensor, element e of every
  // output tensor becomes normalize(e, input value), and endOfStream is
  // copied. New tensors come from the first input tensor's back end.
  void normalizeList(TensorList& output, const TensorList& input, bool clamp) const;
  void denormalizeList(TensorList& output, const TensorList& input) const;
};

}  // namespace morvanta
