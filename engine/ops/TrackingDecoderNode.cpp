#include "engine/ops/TrackingDecoderNode.h"

#include <algorithm>
#include <cstdlib>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

TrackingDecoderNode::TrackingDecoderNode(ComputeBackend* context, std::uint32_t variantValue, int encodingSize)
    : GraphNode(context),
      variantValue_(variantValue),
      encoding_(encodingSize),
      code_(static_cast<std::size_t>(encodingSize)) {}

std::unique_ptr<GraphNode> TrackingDecoderNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<TrackingDecoderNode>(cloneContext(targetStore), variantValue_, encoding_.size()),
                     targetStore);
}

void TrackingDecoderNode::reset() {
  resetChildren();
  for (TensorList* list : {&hidden_, &scores_, &voicingOut_, &sideOut_, &valueInput_, &valueOutput_}) {
    pool_.trim(*list, 0);
    list->endOfStream = false;
  }
  previousBin_ = -1;
}

bool TrackingDecoderNode::bindChildren() {
  trunk_ = score_ = voicing_ = side_ = value_ = nullptr;
  if (children.size() != 5) return false;
  LayerNode* layers[5];
  for (std::size_t i = 0; i < 5; ++i) {
    layers[i] = dynamic_cast<LayerNode*>(child(i));
    if (layers[i] == nullptr) return false;
  }
  for (std::size_t i = 1; i < 5; ++i)
    if (!framesAligned(*layers[i])) return false;
  // With a trunk of known width, the hidden layers and the value layer
  // (hidden frame plus encoding) must take the widths they will be fed.
  if (const int h = knownOutputWidth(layers[0]); h >= 0) {
    for (std::size_t i = 1; i < 4; ++i)
      if (!acceptsWidth(layers[i], h)) return false;
    if (!acceptsWidth(layers[4], static_cast<long long>(h) + encoding_.size())) return false;
  }
  trunk_ = layers[0];
  score_ = layers[1];
  voicing_ = layers[2];
  side_ = layers[3];
  value_ = layers[4];
  previousBin_ = -1;
  return true;
}

void TrackingDecoderNode::penalise(VectorTensor& scores) const {
  const int n = scores.size();
  float* data = scores.writeData();
  for (int j = 0; j < n; ++j) {
    const int d = std::abs(j - previousBin_);
    if (d < 6) continue;
    const float before = data != nullptr ? data[j] : scores.get(j);
    const float after =
        static_cast<float>(static_cast<double>(before) + static_cast<double>(static_cast<float>(d - 5)) * -0.2);
    if (data != nullptr)
      data[j] = after;
    else
      scores.set(j, after);
  }
}

void TrackingDecoderNode::trackingDecodeStep(std::vector<PitchFrame>& records, std::vector<float>* sideValues,
                                             TensorList& input) {
  const bool flag = input.endOfStream;
  trunk_->process(hidden_, input);
  score_->process(scores_, hidden_);
  voicing_->process(voicingOut_, hidden_);
  side_->process(sideOut_, hidden_);

  // The aligned layers give one frame per hidden frame; only frames that
  // every list holds are decoded.
  std::size_t n = std::min(hidden_.size(), scores_.size());
  const int hiddenWidth = hidden_.empty() ? 0 : hidden_[0].size();
  const int e = encoding_.size();
  if (n != hidden_.size() || scores_.size() != hidden_.size()) tally_.note();
  pool_.fit(valueInput_, n, hiddenWidth + e, context());
  valueInput_.endOfStream = flag;
  for (std::size_t t = 0; t < n; ++t) {
    tally_.copy(valueInput_[t], 0, hidden_[t], 0, hiddenWidth);
    VectorTensor& scores = scores_[t];
    if (previousBin_ >= 0 && scores.size() > 0) penalise(scores);
    const int k = argMaxLowest(scores);
    previousBin_ = k;
    encoding_.encode(k, code_.data());
    tally_.write(valueInput_[t], hiddenWidth, code_.data(), e);
  }
  value_->process(valueOutput_, valueInput_);

  std::size_t m = std::min({n, valueOutput_.size(), voicingOut_.size()});
  if (sideValues != nullptr) m = std::min(m, sideOut_.size());
  if (m != n) tally_.note();
  records.reserve(records.size() + m);
  if (sideValues != nullptr) sideValues->reserve(sideValues->size() + m);
  for (std::size_t t = 0; t < m; ++t) {
    PitchFrame record;
    record.value = tally_.first(valueOutput_[t]);
    record.logarithmic = 1;
    record.voiced = tally_.first(voicingOut_[t]) > 0.0f ? 1 : 0;
    records.push_back(record);
    if (sideValues != nullptr) sideValues->push_back(tally_.first(sideOut_[t]));
  }
}

// Exactly 8 bytes: the variant value (at most 65535) and the encoding size
// E (even, 2 .. 65534).
std::unique_ptr<GraphNode> makeTrackingDecoderNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(8)) return nullptr;
  const std::uint32_t variant = block.uint32(0);
  const std::uint32_t e = block.uint32(1);
  if (variant > 65535 || e == 0 || e > 65535 || e % 2 != 0) return nullptr;
  return std::make_unique<TrackingDecoderNode>(context, variant, static_cast<int>(e));
}

}  // namespace morvanta
