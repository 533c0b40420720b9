#pragma once

#include <cstdint>

#include "engine/modules/TensorList.h"

namespace morvanta {

// A per-vector operation for applyPerTensor.
class TensorOperation {
 public:
  virtual ~TensorOperation() = default;
  // The form with a flag byte; default: apply(output, input).
  virtual void applyFlagged(VectorTensor& output, const VectorTensor& input, std::uint8_t flag);
  virtual void apply(VectorTensor& output, const VectorTensor& input) = 0;
};

// Runs `operation` over whole lists: an empty input empties the output (its
// endOfStream left as it is); otherwise the output takes the input's count,
// each vector of the first input's size (new vectors from the first input's
// back end), every pair is mapped in order and endOfStream is copied.
void applyPerTensor(TensorOperation& operation, TensorList& outputs, const TensorList& inputs);
void applyPerTensor(TensorOperation& operation, TensorList& outputs, const TensorList& inputs, std::uint8_t flag);

}  // namespace morvanta
