#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FilterBankNode.h"

namespace morvanta {

// Interpolates K-band frames back into a sample stream by overlap-add: band
// j of each frame adds filter j scaled by its value into the ring, and K
// samples leave the ring per frame. The first (d - 1) / 2 samples are
// dropped to align the stream, and as many are flushed at its end.
class FilterBankSynthesisNode : public FilterBankNode {
 public:
  explicit FilterBankSynthesisNode(ComputeBackend* context);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  void process(TensorList& output, TensorList& input) override;
  int strideDenominator() const override { return bandCount(); }

 private:
  // Takes the ring's front sample out (cleared), into `output` unless dropped.
  void release(TensorList& output, std::size_t& produced, bool keep);
};

// Takes no parameters (any words are ignored).
std::unique_ptr<GraphNode> makeFilterBankSynthesisNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                       std::vector<std::uint8_t> blob);

}  // namespace morvanta
