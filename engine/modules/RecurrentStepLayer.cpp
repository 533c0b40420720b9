#include "engine/modules/RecurrentStepLayer.h"

namespace morvanta {

RecurrentStepLayer::RecurrentStepLayer(ComputeBackend* context) : LayerNode(context) {}

void RecurrentStepLayer::process(TensorList& output, TensorList& input) {
  pool_.fit(output, input.size(), outputWidth(), context());
  for (std::size_t i = 0; i < input.size(); ++i) step(output[i], input[i]);
  output.endOfStream = input.endOfStream;
}

}  // namespace morvanta
