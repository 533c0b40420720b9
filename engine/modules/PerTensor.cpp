/*
 * Applies a one-vector operation across a list, with both public overloads sharing mapLists and
 * differing only in the call their lambda makes.
 */
#include "engine/modules/PerTensor.h"

namespace morvanta {
namespace {

template <typename Map>
void mapLists(TensorList& outputs, const TensorList& inputs, Map map) {
  // Handled apart because the back end and size below are read from inputs[0].
  if (inputs.empty()) {
    truncateTensorList(outputs, 0);
    return;
  }
  resizeTensorList(outputs, inputs[0].backend(), static_cast<int>(inputs.size()), inputs[0].size());
  for (std::size_t i = 0; i < inputs.size(); ++i) map(outputs[i], inputs[i]);
  outputs.endOfStream = inputs.endOfStream;
}

}  // namespace

// Dropping the flag here lets an operation that needs none implement apply alone.
void TensorOperation::applyFlagged(VectorTensor& output, const VectorTensor& input, std::uint8_t) {
  apply(output, input);
}

void applyPerTensor(TensorOperation& operation, TensorList& outputs, const TensorList& inputs) {
  mapLists(outputs, inputs, [&](VectorTensor& out, const VectorTensor& in) { operation.apply(out, in); });
}

void applyPerTensor(TensorOperation& operation, TensorList& outputs, const TensorList& inputs, std::uint8_t flag) {
  mapLists(outputs, inputs, [&](VectorTensor& out, const VectorTensor& in) { operation.applyFlagged(out, in, flag); });
}

}  // namespace morvanta
