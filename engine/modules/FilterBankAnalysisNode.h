#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FilterBankNode.h"

namespace morvanta {

// Splits a sample stream into K bands decimated by K: every K samples it
// emits one frame whose value j is filter j applied to the last d samples
// (its tap d - 1 meeting the newest). The first frame follows the n-th
// sample, n the smallest n >= 1 with d / 2 + n a multiple of K; d / 2 zero
// samples are appended at the end of the stream.
class FilterBankAnalysisNode : public FilterBankNode {
 public:
  explicit FilterBankAnalysisNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  void process(TensorList& output, TensorList& input) override;
  int strideNumerator() const override { return bandCount(); }

 private:
  // Takes one sample; appends a frame to `output` when one is due.
  void push(float sample, TensorList& output, std::size_t& produced);
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeFilterBankAnalysisNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t> blob);

}  // namespace morvanta
