/*
 * Filters a stream of single samples into frames of one value per band, emitting a frame each time
 * bands_ more samples have come in. process hands the samples one by one to push, which stores
 * them in the ring and runs the filters when a frame is due. Ring, position and counter carry over
 * between calls, so a stream may be split into blocks anywhere, and reset must run before a new
 * one.
 */
#include "engine/modules/FilterBankAnalysisNode.h"

#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

FilterBankAnalysisNode::FilterBankAnalysisNode(ComputeBackend* context) : FilterBankNode(context) {}

std::unique_ptr<GraphNode> FilterBankAnalysisNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<FilterBankAnalysisNode>(cloneContext(targetStore)), targetStore);
}

void FilterBankAnalysisNode::reset() {
  FilterBankNode::reset();
  // Starting at half the filter length brings the first frame forward. With d = 6 and 4 bands the
  // count starts at 3, so frames follow samples 1, 5 and 9.
  counter_ = filterLength_ / 2;
}

void FilterBankAnalysisNode::push(float sample, TensorList& output, std::size_t& produced) {
  const std::size_t d = static_cast<std::size_t>(filterLength_);
  // Written just past the current window; moving position_ on by one then makes this sample the
  // window's last.
  ring_[wrap(position_ + d)] = sample;
  position_ = wrap(position_ + 1);
  ++counter_;
  if (counter_ < filterLength_ / 2 || counter_ % bands_ != 0) return;
  VectorTensor& frame = pool_.at(output, produced++, bands_, context());
  // A window that does not cross the ring's end can be read straight through, without a modulo per
  // tap.
  const bool contiguous = position_ + d <= ring_.size();
  const float* window = ring_.data() + position_;
  for (int j = 0; j < bands_; ++j) {
    const float* filter = coefficients_.data() + static_cast<std::size_t>(j) * d;
    float sum = 0.0f;
    if (contiguous) {
      for (std::size_t k = 0; k < d; ++k) sum += filter[k] * window[k];
    } else {
      for (std::size_t k = 0; k < d; ++k) sum += filter[k] * ring_[wrap(position_ + k)];
    }
    frame.set(j, sum);
  }
  counter_ -= bands_;
}

void FilterBankAnalysisNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(bands_ > 0, "filter bank used before a successful bind");
  std::size_t produced = 0;
  for (std::size_t i = 0; i < input.size(); ++i) push(input[i].get(0), output, produced);
  // flushed_ keeps a repeated end-of-stream call from adding the zeros again.
  if (input.endOfStream && !flushed_) {
    for (int z = 0; z < filterLength_ / 2; ++z) push(0.0f, output, produced);
    flushed_ = true;
  }
  pool_.trim(output, produced);
  output.endOfStream = input.endOfStream;
}

std::unique_ptr<GraphNode> makeFilterBankAnalysisNode(ComputeBackend* context, const std::uint32_t*, int,
                                                      std::vector<std::uint8_t>) {
  return std::make_unique<FilterBankAnalysisNode>(context);
}

}  // namespace morvanta
