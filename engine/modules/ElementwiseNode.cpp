/*
 * Runs apply() over a block frame by frame, after giving a separate output list as many frames, of
 * the same sizes, as the input has.
 */
#include "engine/modules/ElementwiseNode.h"

namespace morvanta {

ElementwiseNode::ElementwiseNode(ComputeBackend* context) : LayerNode(context) {}

void ElementwiseNode::process(TensorList& output, TensorList& input) {
  if (&output != &input) {
    pool_.trim(output, input.size());
    for (std::size_t i = 0; i < input.size(); ++i) pool_.at(output, i, input[i].size(), context());
  }
  for (std::size_t i = 0; i < input.size(); ++i) apply(output[i], input[i]);
  output.endOfStream = input.endOfStream;
}

}  // namespace morvanta
