/*
 * Turns frames of band values back into single samples by adding scaled filters into a ring where
 * successive frames overlap. For each frame, process first adds all bands and then calls release
 * bands_ times, which moves the ring on by that many samples. The counter holds how many leading
 * samples were dropped and, at the end of the stream, how many are still owed. Ring and counter
 * persist between calls until reset.
 */
#include "engine/modules/FilterBankSynthesisNode.h"

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

FilterBankSynthesisNode::FilterBankSynthesisNode(ComputeBackend* context) : FilterBankNode(context) {}

std::unique_ptr<GraphNode> FilterBankSynthesisNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<FilterBankSynthesisNode>(cloneContext(targetStore)), targetStore);
}

void FilterBankSynthesisNode::reset() {
  FilterBankNode::reset();
  counter_ = 0;
}

void FilterBankSynthesisNode::release(TensorList& output, std::size_t& produced, bool keep) {
  if (keep) pool_.at(output, produced++, 1, context()).set(0, ring_[position_]);
  // The slot comes round again as part of a later window, where the sum must start from zero.
  ring_[position_] = 0.0f;
  position_ = wrap(position_ + 1);
}

void FilterBankSynthesisNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(bands_ > 0, "filter bank used before a successful bind");
  const std::size_t d = static_cast<std::size_t>(filterLength_);
  const long long alignment = latency();
  std::size_t produced = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const VectorTensor& frame = input[i];
    ENGINE_CHECK(frame.size() == bands_, "frame width does not fit the filter bank");
    const bool contiguous = position_ + d <= ring_.size();
    for (int j = 0; j < bands_; ++j) {
      const float x = frame.get(j);
      const float* filter = coefficients_.data() + static_cast<std::size_t>(j) * d;
      if (contiguous) {
        float* window = ring_.data() + position_;
        for (std::size_t k = 0; k < d; ++k) window[k] += filter[k] * x;
      } else {
        for (std::size_t k = 0; k < d; ++k) ring_[wrap(position_ + k)] += filter[k] * x;
      }
    }
    // Later frames start beyond these slots, so their sums are final. With d = 8 and 4 bands the
    // alignment is 3: the first frame drops 3 samples and keeps 1.
    for (int s = 0; s < bands_; ++s) {
      const bool keep = counter_ >= alignment;
      if (!keep) ++counter_;
      release(output, produced, keep);
    }
  }
  if (input.endOfStream && !flushed_) {
    // Releases as many samples as were dropped, so the output comes to bands_ samples per input
    // frame even when the stream ends before the alignment is reached.
    for (; counter_ > 0; --counter_) release(output, produced, true);
    flushed_ = true;
  }
  pool_.trim(output, produced);
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeFilterBankSynthesisNode(ComputeBackend* context, const std::uint32_t*, int,
                                                       std::vector<std::uint8_t>) {
  return std::make_unique<FilterBankSynthesisNode>(context);
}

}  // namespace morvanta
