/*
 * Checks and copies the child filters at bind time and resets the streaming state that the
 * analysis and synthesis banks build on.
 */
#include "engine/modules/FilterBankNode.h"

#include <algorithm>

#include "engine/modules/BindHelpers.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

FilterBankNode::FilterBankNode(ComputeBackend* context) : LayerNode(context) {}

bool FilterBankNode::bindChildren() {
  // Zeroed first, so after a failed bind bands_ stays 0 and the check in the subclasses' process
  // fails.
  bands_ = 0;
  filterLength_ = 0;
  coefficients_.clear();
  if (children.empty()) return false;
  std::vector<VectorTensor*> filters;
  for (const auto& node : children) {
    VectorTensor* filter = vectorParam(node.get());
    // The first pass tests child 0 itself, so later passes can take its size without a null test.
    if (filter == nullptr || filter->size() < 1 || filter->size() != vectorParam(child(0))->size()) return false;
    filters.push_back(filter);
  }
  const int d = filters[0]->size();
  std::vector<float> coefficients;
  coefficients.reserve(filters.size() * static_cast<std::size_t>(d));
  for (const VectorTensor* filter : filters)
    for (int k = 0; k < d; ++k) coefficients.push_back(filter->get(k));
  coefficients_ = std::move(coefficients);
  bands_ = static_cast<int>(filters.size());
  filterLength_ = d;
  // Comes last because the ring's size, and the counter a subclass sets in its own reset, depend
  // on filterLength_.
  reset();
  return true;
}

void FilterBankNode::reset() {
  resetChildren();
  ring_.assign(static_cast<std::size_t>(std::max(512, filterLength_)), 0.0f);
  position_ = 0;
  flushed_ = false;
}

}  // namespace morvanta
