/*
 * Joins the outputs of several band layers into full-width frames by weighted addition. Each merge
 * call runs every layer on the same input, moves the new frames into a queue per band, and emits
 * as many frames as the shortest queue holds; the rest wait for a later call. Tensors circulate
 * from a layer's list to its queue and back, so they can be reused. The children must be bound
 * before the first merge, and a reset empties the queues so that a new stream starts with the
 * bands level.
 */
#include "engine/voice/BandMergeNode.h"

#include <algorithm>
#include <limits>

#include "engine/modules/GroupNode.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/voice/TensorData.h"

namespace morvanta {

BandMergeNode::BandMergeNode(ComputeBackend* context, int outputCount, std::vector<Band> bands)
    : GraphNode(context), outputCount_(outputCount), bands_(bands.size()) {
  ENGINE_CHECK(outputCount >= 1 && outputCount <= kMaxOutputs, "band merge output count out of range");
  for (std::size_t b = 0; b < bands.size(); ++b) {
    bands_[b].range = bands[b];
    width_ = std::max(width_, bands[b].end);
  }
}

BandMergeNode::~BandMergeNode() = default;

std::unique_ptr<GraphNode> BandMergeNode::clone(ParameterStore* targetStore) const {
  std::vector<Band> ranges;
  ranges.reserve(bands_.size());
  // Only the ranges are passed on; queued frames and counters stay with this node.
  for (const BandState& band : bands_) ranges.push_back(band.range);
  return finishClone(std::make_unique<BandMergeNode>(cloneContext(targetStore), outputCount_, std::move(ranges)),
                     targetStore);
}

void BandMergeNode::reset() {
  for (BandState& band : bands_) {
    // An unbound band has no layer yet, so a reset is allowed before binding.
    if (band.layer != nullptr) band.layer->reset();
    clearTensorList(band.layerOutputs);
    band.pending.clear();
  }
  shortFrames_ = 0;
  droppedFrames_ = 0;
}

bool BandMergeNode::bindChildren() {
  if (childCount() != 1) return false;
  auto* group = dynamic_cast<GroupNode*>(child(0));
  // Bands and layers are paired by index, so the counts have to match.
  if (group == nullptr || group->childCount() != bands_.size()) return false;
  for (std::size_t b = 0; b < bands_.size(); ++b) {
    bands_[b].layer = dynamic_cast<LayerNode*>(group->child(b));
    if (bands_[b].layer == nullptr) return false;
  }
  return true;
}

void BandMergeNode::addBand(float* out, const BandState& band, const VectorTensor& frame, int output) {
  const int start = band.range.start;
  const int length = band.range.end - start;
  const int fadeIn = band.range.fadeIn;
  const int fadeOut = band.range.fadeOut;
  const int offset = output * length;
  // For output 1 of a band of length 4, a frame of 6 values has offset 4 and 2 values available. A
  // frame that ends before the offset gives 0, and the pointer below then stays at the frame's
  // start instead of being moved past its end.
  const int available = std::clamp(frame.size() - offset, 0, length);
  const float* v = tensorValues(frame) + (available > 0 ? offset : 0);
  // Values past the end of a short frame read as zeros: they add nothing.
  for (int j = 0; j < available; ++j) {
    float weight = 1.0f;
    bool edge = false;
    if (j < fadeIn) {
      // A fade of 5 gives the weights 0, 0.25, 0.5, 0.75 and 1. The divisor is never zero because
      // the factory admits no fade of 1.
      weight = static_cast<float>(j) / static_cast<float>(fadeIn - 1);
      edge = true;
    }
    if (j >= length - fadeOut) {
      const float falling = static_cast<float>(length - 1 - j) / static_cast<float>(fadeOut - 1);
      // Where the two edges overlap the element receives both terms.
      weight = edge ? weight + falling : falling;
    }
    out[start + j] += weight * v[j];
  }
}

void BandMergeNode::mergeBands(TensorList* const* outputs, TensorList& input) {
  // Starts at the largest value so that the first band's queue size replaces it.
  std::size_t n = std::numeric_limits<std::size_t>::max();
  for (BandState& band : bands_) {
    ENGINE_CHECK(band.layer != nullptr, "BandMergeNode used unbound");
    // The list holds the recycled tensors of earlier frames. A layer sets
    // the list and copies the input's mark; one that leaves the list as it
    // was (a do-nothing layer) gave no frames, rather than those.
    band.layerOutputs.endOfStream = !input.endOfStream;
    band.layer->process(band.layerOutputs, input);
    if (band.layerOutputs.endOfStream == input.endOfStream) {
      for (std::unique_ptr<VectorTensor>& frame : band.layerOutputs.tensors) band.pending.push_back(std::move(frame));
      band.layerOutputs.tensors.clear();
    }
    // Queues of 3 and 1 frames give n = 1, and the first band keeps two frames for later calls.
    n = std::min(n, band.pending.size());
  }
  // Without bands nothing has lowered n from its starting value.
  if (bands_.empty()) n = 0;
  // A band that runs ahead of the slowest by more than any layer latency the
  // host allows (a band that never delivers) would queue without end: its
  // oldest frames go.
  for (BandState& band : bands_) {
    // Done once n is final: a trimmed queue still holds n + kMaxLead frames, so the merge below
    // can take n from every band. The tensors removed go back to the layer's list for reuse.
    while (band.pending.size() > n + kMaxLead) {
      band.layerOutputs.tensors.push_back(band.pending.take_front());
      ++droppedFrames_;
    }
  }
  for (int i = 0; i < outputCount_; ++i) {
    resizeTensorList(*outputs[i], context(), static_cast<int>(n), width_);
    outputs[i]->endOfStream = input.endOfStream;
    // Bands add into these frames, so old contents must go; elements that no band covers stay
    // zero.
    for (std::size_t t = 0; t < n; ++t) (*outputs[i])[t].zero();
  }
  for (std::size_t t = 0; t < n; ++t) {
    for (BandState& band : bands_) {
      std::unique_ptr<VectorTensor> frame = band.pending.take_front();
      // Counted once per frame, however many outputs it falls short for.
      if (frame->size() < outputCount_ * (band.range.end - band.range.start)) ++shortFrames_;
      for (int i = 0; i < outputCount_; ++i) addBand(tensorValues((*outputs[i])[t]), band, *frame, i);
      // Handed back so that the layer's next call reuses it.
      band.layerOutputs.tensors.push_back(std::move(frame));
    }
  }
}

std::unique_ptr<GraphNode> makeBandMergeNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasAtLeast(8)) return nullptr;
  const std::int32_t outputCount = block.int32(0);
  const std::int32_t bandCount = block.int32(1);
  if (outputCount < 1 || outputCount > BandMergeNode::kMaxOutputs) return nullptr;
  if (bandCount < 0 || bandCount > BandMergeNode::kMaxBands) return nullptr;
  // Two bands need exactly 16 x 2 + 8 = 40 bytes. This also keeps every word index in the loop
  // below inside the block.
  if (static_cast<std::int64_t>(length) != 16 * static_cast<std::int64_t>(bandCount) + 8) return nullptr;
  std::vector<BandMergeNode::Band> bands(static_cast<std::size_t>(bandCount));
  for (int b = 0; b < bandCount; ++b) {
    BandMergeNode::Band& band = bands[static_cast<std::size_t>(b)];
    band.start = block.int32(2 + 4 * b);
    band.end = block.int32(3 + 4 * b);
    band.fadeIn = block.int32(4 + 4 * b);
    band.fadeOut = block.int32(5 + 4 * b);
    if (band.start < 0 || band.end <= band.start || band.end > BandMergeNode::kMaxEnd) return nullptr;
    const std::int32_t bandLength = band.end - band.start;
    for (std::int32_t fade : {band.fadeIn, band.fadeOut}) {
      // A fade of 1 would divide by fade - 1 = 0 in the merge, and one longer than the band would
      // be cut off before its ramp is complete.
      if (fade != 0 && (fade < 2 || fade > bandLength)) return nullptr;
    }
  }
  return std::make_unique<BandMergeNode>(context, outputCount, std::move(bands));
}

}  // namespace morvanta
