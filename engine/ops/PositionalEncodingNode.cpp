#include "engine/ops/PositionalEncodingNode.h"

#include <algorithm>

#include "engine/modules/LayerNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/StftNode.h"
#include "engine/ops/BinGridNode.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {
namespace {

constexpr double kLogOffset = 0.001;

template <typename T>
void dropFront(std::vector<T>& queue, std::size_t count) {
  queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(std::min(count, queue.size())));
}

}  // namespace

PositionalEncodingNode::PositionalEncodingNode(ComputeBackend* context, Shape shape)
    : GraphNode(context),
      shape_(std::move(shape)),
      encoding_(shape_.encodingSize),
      code_(static_cast<std::size_t>(shape_.encodingSize)) {}

PositionalEncodingNode::~PositionalEncodingNode() = default;

std::unique_ptr<GraphNode> PositionalEncodingNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<PositionalEncodingNode>(cloneContext(targetStore), shape_), targetStore);
}

int PositionalEncodingNode::variantValue(int index) const {
  ENGINE_CHECK(index >= 0 && index < variantCount(), "variant index out of range");
  return shape_.variantValues[static_cast<std::size_t>(index)];
}

void PositionalEncodingNode::selectVariant(int index) {
  ENGINE_CHECK(index < variantCount(), "variant index out of range");
  selected_ = index < 0 ? variantCount() - 1 : index;
}

bool PositionalEncodingNode::bindChildren() {
  grid_ = nullptr;
  analyses_.clear();
  variants_.clear();
  feature_ = score_ = voicing_ = value_ = nullptr;
  const std::size_t b = static_cast<std::size_t>(shape_.branches);
  const std::size_t v = shape_.variantValues.size();
  if (children.size() != b + v + 5) return false;
  auto* grid = dynamic_cast<BinGridNode*>(child(0));
  if (grid == nullptr) return false;
  std::vector<StftNode*> analyses;
  for (std::size_t i = 0; i < b; ++i) {
    auto* stft = dynamic_cast<StftNode*>(child(1 + i));
    // Magnitudes only (a complex frame would feed negative values to the
    // logarithm), N bins within every frame, and one hop for all branches,
    // or the branch queues would drift apart without bound.
    if (stft == nullptr || !stft->isMagnitude() || stft->binCount() < shape_.bins) return false;
    if (!analyses.empty() && stft->hop() != analyses.front()->hop()) return false;
    analyses.push_back(stft);
  }
  std::vector<LayerNode*> layers;
  for (std::size_t i = 1 + b; i < children.size(); ++i) {
    auto* layer = dynamic_cast<LayerNode*>(child(i));
    if (layer == nullptr) return false;
    layers.push_back(layer);
  }
  if (!acceptsWidth(layers[0], static_cast<long long>(shape_.branches) * shape_.bins)) return false;
  grid_ = grid;
  analyses_ = std::move(analyses);
  feature_ = layers[0];
  variants_.assign(layers.begin() + 1, layers.begin() + 1 + static_cast<std::ptrdiff_t>(v));
  score_ = layers[1 + v];
  voicing_ = layers[2 + v];
  value_ = layers[3 + v];
  branchQueues_.clear();
  branchQueues_.reserve(b);
  for (StftNode* stft : analyses_) branchQueues_.emplace_back(stft->binCount());
  selected_ = static_cast<int>(v) - 1;
  reset();
  return true;
}

void PositionalEncodingNode::reset() {
  resetChildren();
  for (FrameQueue& queue : branchQueues_) queue.clear();
  hidden_.clear();
  voicingQueue_.clear();
  valueQueue_.clear();
  for (TensorList* list :
       {&analysis_, &features_, &featureOut_, &variantOut_, &scores_, &voicingOut_, &valueInput_, &valueOutput_}) {
    pool_.trim(*list, 0);
    list->endOfStream = false;
  }
  fresh_ = true;
  lastFlag_ = false;
}

void PositionalEncodingNode::process(std::vector<PitchFrame>& records, const float* samples, int count,
                                     bool endOfStream) {
  lastFlag_ = endOfStream;
  for (std::size_t b = 0; b < analyses_.size(); ++b) {
    stftAnalyze(*analyses_[b], analysis_, samples, count, endOfStream);
    for (std::size_t i = 0; i < analysis_.size(); ++i) {
      VectorTensor& queued = branchQueues_[b].push(context());
      tally_.copy(queued, 0, analysis_[i], 0, queued.size());
    }
    capQueue(branchQueues_[b], tally_);
  }
  std::size_t frames = branchQueues_.empty() ? 0 : branchQueues_[0].size();
  for (const FrameQueue& queue : branchQueues_) frames = std::min(frames, queue.size());

  const int n = shape_.bins;
  pool_.fit(features_, frames, static_cast<int>(analyses_.size()) * n, context());
  features_.endOfStream = endOfStream;
  for (std::size_t i = 0; i < frames; ++i) {
    float* out = features_[i].writeData();
    for (std::size_t m = 0; m < analyses_.size(); ++m) {
      const VectorTensor& frame = branchQueues_[m][i];
      const float* in = frame.readData();
      for (int j = 0; j < n; ++j) {
        const float x = in != nullptr ? in[j] : frame.get(j);
        const float y = floorLogDouble(x, kLogOffset);
        const int at = static_cast<int>(m) * n + j;
        if (out != nullptr)
          out[at] = y;
        else
          features_[i].set(at, y);
      }
    }
  }
  for (FrameQueue& queue : branchQueues_) queue.popFront(frames);

  feature_->process(featureOut_, features_);
  variants_[static_cast<std::size_t>(selected_)]->process(variantOut_, featureOut_);
  score_->process(scores_, variantOut_);
  voicing_->process(voicingOut_, variantOut_);
  for (std::size_t i = 0; i < voicingOut_.size(); ++i)
    voicingQueue_.push_back(tally_.first(voicingOut_[i]) > 0.0f ? 1 : 0);
  for (std::size_t i = 0; i < variantOut_.size(); ++i) {
    const VectorTensor& frame = variantOut_[i];
    if (hidden_.empty() && hidden_.frameSize() != frame.size()) hidden_.configure(frame.size());
    VectorTensor& queued = hidden_.push(context());
    tally_.copy(queued, 0, frame, 0, queued.size());
  }
  capQueue(hidden_, tally_);
  capQueue(voicingQueue_, tally_);
  decodeScores(endOfStream);
  capQueue(valueQueue_, tally_);

  const std::size_t m = std::min(voicingQueue_.size(), valueQueue_.size());
  records.reserve(records.size() + m);
  for (std::size_t i = 0; i < m; ++i) {
    PitchFrame record;
    record.value = valueQueue_[i];
    record.logarithmic = 1;
    record.voiced = voicingQueue_[i];
    records.push_back(record);
  }
  dropFront(voicingQueue_, m);
  dropFront(valueQueue_, m);
  fresh_ = false;
}

void PositionalEncodingNode::decodeScores(bool flag) {
  // A score frame is decoded only with its hidden frame; a score layer that
  // released more frames than were queued would be a broken model.
  std::size_t s = scores_.size();
  if (s > hidden_.size()) {
    tally_.note();
    s = hidden_.size();
  }
  const int h = hidden_.frameSize();
  const int e = encoding_.size();
  pool_.fit(valueInput_, s, h + e, context());
  valueInput_.endOfStream = flag;
  for (std::size_t t = 0; t < s; ++t) {
    const int k = argMaxLowest(scores_[t]);
    tally_.copy(valueInput_[t], 0, hidden_[t], 0, h);
    encoding_.encode(k, code_.data());
    tally_.write(valueInput_[t], h, code_.data(), e);
  }
  hidden_.popFront(s);
  value_->process(valueOutput_, valueInput_);
  for (std::size_t i = 0; i < valueOutput_.size(); ++i) valueQueue_.push_back(tally_.first(valueOutput_[i]));
}

// Unsigned 16-bit values B, N, V, E, then V strictly increasing variant
// values: 2V + 8 bytes; B, N, V and E non-zero, E even, B x N within the
// frame-width cap.
std::unique_ptr<GraphNode> makePositionalEncodingNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasAtLeast(8)) return nullptr;
  PositionalEncodingNode::Shape shape;
  shape.branches = halfWord(block, 0);
  shape.bins = halfWord(block, 1);
  const int variants = halfWord(block, 2);
  shape.encodingSize = halfWord(block, 3);
  if (shape.branches == 0 || shape.bins == 0 || variants == 0 || shape.encodingSize == 0) return nullptr;
  if (shape.encodingSize % 2 != 0) return nullptr;
  if (static_cast<long long>(length) != 2LL * variants + 8) return nullptr;
  if (static_cast<long long>(shape.branches) * shape.bins > limits::kMaxWidth) return nullptr;
  for (int i = 0; i < variants; ++i) {
    const std::uint16_t value = halfWord(block, 4 + i);
    if (i > 0 && value <= shape.variantValues.back()) return nullptr;
    shape.variantValues.push_back(value);
  }
  return std::make_unique<PositionalEncodingNode>(context, std::move(shape));
}

}  // namespace morvanta
