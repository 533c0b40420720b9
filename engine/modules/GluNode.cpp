/*
 * Gates the first half of each frame with the sigmoid of its second half, frame by frame, and
 * passes the end-of-stream flag on. No state carries over between calls.
 */
#include "engine/modules/GluNode.h"

namespace morvanta {

GluNode::GluNode(ComputeBackend* context) : LayerNode(context) {}

std::unique_ptr<GraphNode> GluNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<GluNode>(cloneContext(targetStore)), targetStore);
}

int GluNode::producedWidth(int width) const { return width >= 0 ? width / 2 : kAnyWidth; }

void GluNode::process(TensorList& output, TensorList& input) {
  const std::size_t n = input.size();
  // The first frame sets the width for the whole list. Width 5 gives half 2: values 2 and 3 gate
  // values 0 and 1, and value 4 is unused.
  const int half = n == 0 ? 0 : input[0].size() / 2;
  pool_.fit(output, n, half, context());
  for (std::size_t i = 0; i < n; ++i) {
    const VectorTensor& in = input[i];
    VectorTensor& out = output[i];
    for (int j = 0; j < half; ++j) out.set(j, in.get(half + j));
    out.logisticSigmoid(out);
    for (int j = 0; j < half; ++j) out.set(j, out.get(j) * in.get(j));
  }
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeGluNode(ComputeBackend* context, const std::uint32_t*, int, std::vector<std::uint8_t>) {
  return std::make_unique<GluNode>(context);
}

}  // namespace morvanta
