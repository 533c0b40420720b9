#pragma once

// The four layers of a neural filter stage that reproduces its input: the
// input layer packs sample pairs into frames (two-tap convolution, stride
// 2), the conditioned layer keeps the two sample values of [samples ; noise ;
// conditioning], the mix layer is an empty sequence and the output layer
// unpacks the pairs again (transposed convolution, stride 2).

#include <vector>

#include "engine/modelwriter/VoiceEngineBuilders.h"

namespace morvanta::test {

inline NodeSpec pairPackingLayer() {
  build::Conv conv;
  conv.kernelLength = 2;
  conv.stride = 2;
  return build::convMatrix(conv, {build::matrix(DenseWeights{2, 1, {1, 0}}), build::matrix(DenseWeights{2, 1, {0, 1}})});
}

inline NodeSpec pairUnpackingLayer() {
  build::Conv conv;
  conv.kernelLength = 2;
  conv.stride = 2;
  return build::transposedConv(conv,
                               {build::matrix(DenseWeights{1, 2, {1, 0}}), build::matrix(DenseWeights{1, 2, {0, 1}})});
}

// Keeps elements 0 and 1 of frames of 4 + conditioningWidth values.
inline NodeSpec pairSelectingLayer(int conditioningWidth) {
  const int columns = 4 + conditioningWidth;
  std::vector<float> weights(static_cast<std::size_t>(2 * columns), 0.0f);
  weights[0] = 1.0f;
  weights[static_cast<std::size_t>(columns) + 1] = 1.0f;
  return build::concatConditioned(build::linear(build::matrix(DenseWeights{2, columns, weights})));
}

inline NodeSpec emptyMixLayer() { return build::sequential({}); }

}  // namespace morvanta::test
