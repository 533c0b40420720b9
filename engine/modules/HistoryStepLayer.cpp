/*
 * Turns each frame into embedding vectors taken from that frame and from one a fixed number of
 * steps older. bindChildren() checks the tables and ends in reset(), which fills the queue with
 * start frames; step() then pushes one frame, reads both ends of the queue and pops one. Between
 * steps the queue therefore holds exactly historyLength frames. The vectors are either summed into
 * one output or laid side by side, as the accumulate flag says.
 */
#include "engine/modules/HistoryStepLayer.h"

#include "engine/modules/EmbeddingNode.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

// Appends to `out` as it goes, so a refused list can leave entries behind; bindChildren() passes
// local vectors for that reason. An empty list is accepted.
bool embeddingList(GraphNode* node, int stateWidth, std::vector<EmbeddingNode*>& out) {
  auto* list = dynamic_cast<GroupNode*>(node);
  if (list == nullptr) return false;
  for (std::size_t i = 0; i < list->childCount(); ++i) {
    auto* layer = dynamic_cast<EmbeddingNode*>(list->child(i));
    if (layer == nullptr || layer->entryCount() < 1 || layer->entrySize() != stateWidth) return false;
    out.push_back(layer);
  }
  return true;
}

}  // namespace

HistoryStepLayer::HistoryStepLayer(ComputeBackend* context, const Config& config)
    : RecurrentStepLayer(context), config_(config) {}

std::unique_ptr<GraphNode> HistoryStepLayer::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<HistoryStepLayer>(cloneContext(targetStore), config_), targetStore);
}

bool HistoryStepLayer::bindChildren() {
  bound_ = false;
  current_.clear();
  delayed_.clear();
  if (children.size() != 2) return false;
  std::vector<EmbeddingNode*> current, delayed;
  if (!embeddingList(child(0), config_.stateWidth, current) || !embeddingList(child(1), config_.stateWidth, delayed))
    return false;
  if (current.size() != delayed.size() || static_cast<long long>(current.size()) > config_.frameWidth) return false;
  // Bounds the side-by-side output, so the int product in outputWidth() cannot overflow. The limit
  // holds with accumulate too: 300 layers of 4096 values make 1228800, above 1048576, and are
  // refused.
  if (static_cast<long long>(current.size()) * config_.stateWidth > limits::kMaxWidth) return false;
  current_ = std::move(current);
  delayed_ = std::move(delayed);
  history_.configure(config_.frameWidth);
  // Must be set before reset(), which otherwise returns before it fills the history and makes the
  // work vectors.
  bound_ = true;
  reset();
  return true;
}

int HistoryStepLayer::outputWidth() const {
  if (config_.accumulate) return config_.stateWidth;
  return config_.stateWidth * static_cast<int>(delayed_.size());
}

void HistoryStepLayer::reset() {
  resetChildren();
  if (!bound_) return;
  history_.clear();
  // The division is done on integers before the cast: 5 gives 2.0 and -3 gives -1.0.
  const float start = static_cast<float>(config_.initialValue / 2);
  for (int i = 0; i < config_.historyLength; ++i) {
    VectorTensor& frame = history_.push(context());
    for (int j = 0; j < config_.frameWidth; ++j) frame.set(j, start);
  }
  state_ = context()->createVector(config_.stateWidth, true);
  lookup_ = context()->createVector(config_.stateWidth, true);
}

void HistoryStepLayer::step(VectorTensor& output, const VectorTensor& input) {
  ENGINE_CHECK(bound_, "history step layer used before a successful bind");
  ENGINE_CHECK(output.size() == outputWidth(), "output width does not fit the history step layer");
  // The queue now holds historyLength + 1 frames. With a length of 2 and frames a, b queued,
  // pushing c makes c current and a delayed; with a length of 0 both are the new frame.
  history_.pushCopy(input, context());
  const VectorTensor& now = history_[history_.size() - 1];
  const VectorTensor& then = history_[0];
  const int width = config_.stateWidth;
  // The sum runs over all positions, so it is cleared once per step and not once per position.
  if (config_.accumulate) state_->zero();
  for (std::size_t i = 0; i < current_.size(); ++i) {
    const int at = static_cast<int>(i);
    if (config_.accumulate) {
      current_[i]->copyEntry(*lookup_, current_[i]->indexOf(now.get(at)));
      lookup_->combineInto(*state_);
      delayed_[i]->copyEntry(*lookup_, delayed_[i]->indexOf(then.get(at)));
      lookup_->combineInto(*state_);
    } else {
      current_[i]->copyEntry(*state_, current_[i]->indexOf(now.get(at)));
      delayed_[i]->copyEntry(*lookup_, delayed_[i]->indexOf(then.get(at)));
      lookup_->combineInto(*state_);
      // With a state width of 4, position 2 fills output values 8 to 11.
      for (int k = 0; k < width; ++k) output.set(at * width + k, state_->get(k));
    }
  }
  if (config_.accumulate) state_->copyTo(output);
  // Drops the delayed frame only after its last use, which brings the queue back to historyLength
  // frames.
  history_.popFront(1);
}

std::unique_ptr<GraphNode> makeHistoryStepLayer(ComputeBackend* context, const std::uint32_t* words, int length,
                                                std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(20)) return nullptr;
  HistoryStepLayer::Config config;
  config.historyLength = block.int32(0);
  config.frameWidth = block.int32(1);
  config.stateWidth = block.int32(2);
  config.initialValue = block.int32(3);
  config.accumulate = block.uint32(4) != 0;
  if (config.historyLength < 0 || config.historyLength > limits::kMaxHistoryFrames) return nullptr;
  if (config.frameWidth < 1 || config.frameWidth > limits::kMaxWidth) return nullptr;
  if (config.stateWidth < 1 || config.stateWidth > limits::kMaxWidth) return nullptr;
  // The earlier cap on historyLength keeps the + 1 from overflowing. A history of 65535 with
  // frames of 256 gives 65536 x 256 = 16777216 values, exactly the cap, and passes.
  if (static_cast<long long>(config.historyLength + 1) * config.frameWidth > limits::kMaxHistoryValues) return nullptr;
  return std::make_unique<HistoryStepLayer>(context, config);
}

}  // namespace morvanta
