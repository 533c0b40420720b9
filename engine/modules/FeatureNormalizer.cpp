/*
 * Applies the per-element forward or inverse map to whole tensors and lists. The four methods wrap
 * the virtual normalize or denormalize in a lambda and share two loops, mapTensor for one tensor
 * and mapList for a list, so the rules on sizes and end of stream are the same in both directions.
 */
#include "engine/modules/FeatureNormalizer.h"

namespace morvanta {
namespace {

// The input is read at each index below the output's size, so it must be at least that long.
template <typename Map>
void mapTensor(VectorTensor& output, const VectorTensor& input, Map map) {
  for (int i = 0; i < output.size(); ++i) output.set(i, map(i, input.get(i)));
}

template <typename Map>
void mapList(TensorList& output, const TensorList& input, Map map) {
  // Handled apart because the other branch takes the back end and the size from input[0], which an
  // empty list lacks.
  if (input.empty()) {
    truncateTensorList(output, 0);
  } else {
    resizeTensorList(output, input[0].backend(), static_cast<int>(input.size()), input[0].size());
    for (std::size_t i = 0; i < input.size(); ++i) mapTensor(output[i], input[i], map);
  }
  output.endOfStream = input.endOfStream;
}

}  // namespace

void FeatureNormalizer::normalizeTensor(VectorTensor& output, const VectorTensor& input, bool clamp) const {
  mapTensor(output, input, [this, clamp](int i, float x) { return normalize(i, x, clamp); });
}

void FeatureNormalizer::denormalizeTensor(VectorTensor& output, const VectorTensor& input) const {
  mapTensor(output, input, [this](int i, float y) { return denormalize(i, y); });
}

void FeatureNormalizer::normalizeList(TensorList& output, const TensorList& input, bool clamp) const {
  mapList(output, input, [this, clamp](int i, float x) { return normalize(i, x, clamp); });
}

void FeatureNormalizer::denormalizeList(TensorList& output, const TensorList& input) const {
  mapList(output, input, [this](int i, float y) { return denormalize(i, y); });
}

}  // namespace morvanta
