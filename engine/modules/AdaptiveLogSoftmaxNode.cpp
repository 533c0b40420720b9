#include "engine/modules/AdaptiveLogSoftmaxNode.h"

#include <algorithm>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/LogSoftmaxNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

AdaptiveLogSoftmaxNode::AdaptiveLogSoftmaxNode(ComputeBackend* context, int declaredSize, std::vector<int> boundaries)
    : LayerNode(context), boundaries_(std::move(boundaries)), declaredSize_(declaredSize) {}

std::unique_ptr<GraphNode> AdaptiveLogSoftmaxNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<AdaptiveLogSoftmaxNode>(cloneContext(targetStore), declaredSize_, boundaries_),
                     targetStore);
}

bool AdaptiveLogSoftmaxNode::bindChildren() {
  head_ = nullptr;
  clusters_.clear();
  clusterOutputs_.clear();
  if (declaredSize_ <= 0 || children.size() != 2 || boundaries_.empty()) return false;
  auto* head = dynamic_cast<LayerNode*>(child(0));
  auto* group = dynamic_cast<GroupNode*>(child(1));
  if (head == nullptr || group == nullptr) return false;
  std::vector<LayerNode*> clusters;
  for (std::size_t c = 0; c < group->childCount(); ++c) {
    auto* cluster = dynamic_cast<LayerNode*>(group->child(c));
    if (cluster == nullptr) return false;
    clusters.push_back(cluster);
  }
  if (boundaries_.size() != clusters.size() + 1) return false;
  if (boundaries_[0] <= 0 || boundaries_.back() > limits::kMaxClassCount) return false;
  int widest = 0;
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    const int range = boundaries_[c + 1] - boundaries_[c];
    if (range < 0) return false;
    const int width = knownOutputWidth(clusters[c]);
    if (width >= 0 && width < range) return false;
    widest = std::max(widest, range);
  }
  const int headWidth = boundaries_[0] + static_cast<int>(clusters.size());
  const int knownHead = knownOutputWidth(head);
  if (knownHead >= 0 && knownHead < headWidth) return false;

  head_ = head;
  clusters_ = std::move(clusters);
  clusterOutputs_.resize(clusters_.size());
  headScores_.assign(static_cast<std::size_t>(headWidth), 0.0f);
  clusterScores_.assign(static_cast<std::size_t>(widest), 0.0f);
  return true;
}

const VectorTensor& AdaptiveLogSoftmaxNode::firstFrame(const TensorList& list, int width) {
  ENGINE_CHECK(!list.empty() && list.tensors[0] != nullptr, "adaptive log-softmax: a child gave no frame");
  ENGINE_CHECK(list[0].size() >= width, "adaptive log-softmax: a child's frame is narrower than its classes");
  return list[0];
}

int AdaptiveLogSoftmaxNode::producedWidth(int width) const {
  if (head_ == nullptr) return kAnyWidth;
  // The bind has checked the widths the children can tell; one that cannot
  // is checked by process() against the classes.
  if (head_->widthAfter(width) == kRefusedWidth) return kRefusedWidth;
  for (const LayerNode* cluster : clusters_)
    if (cluster->widthAfter(width) == kRefusedWidth) return kRefusedWidth;
  return boundaries_.back();
}

void AdaptiveLogSoftmaxNode::process(TensorList& output, TensorList& input) {
  ENGINE_CHECK(head_ != nullptr, "adaptive log-softmax used before a successful bind");
  const std::size_t n = input.size();
  const int classes = boundaries_.back();
  const int headClasses = boundaries_[0];
  pool_.fit(output, n, classes, context());
  output.endOfStream = input.endOfStream;

  for (std::size_t i = 0; i < n; ++i) {
    // Each frame alone, flagged as the end only when it closes an ending block.
    VectorTensor* frame = input.tensors[i].get();
    const bool last = input.endOfStream && i + 1 == n;
    VectorTensor& out = output[i];

    head_->processOne(headOutput_, frame, last);
    const VectorTensor& headFrame = firstFrame(headOutput_, static_cast<int>(headScores_.size()));
    for (std::size_t k = 0; k < headScores_.size(); ++k) headScores_[k] = headFrame.get(static_cast<int>(k));
    logSoftmaxInPlace(headScores_.data(), static_cast<int>(headScores_.size()));
    for (int k = 0; k < headClasses; ++k) out.set(k, headScores_[static_cast<std::size_t>(k)]);

    for (std::size_t c = 0; c < clusters_.size(); ++c) {
      clusters_[c]->processOne(clusterOutputs_[c], frame, last);
      const int width = boundaries_[c + 1] - boundaries_[c];
      if (width <= 0) continue;
      const VectorTensor& scores = firstFrame(clusterOutputs_[c], width);
      for (int j = 0; j < width; ++j) clusterScores_[static_cast<std::size_t>(j)] = scores.get(j);
      logSoftmaxInPlace(clusterScores_.data(), width);
      const float clusterScore = headScores_[static_cast<std::size_t>(headClasses) + c];
      for (int j = 0; j < width; ++j)
        out.set(boundaries_[c] + j, clusterScores_[static_cast<std::size_t>(j)] + clusterScore);
    }
  }
}

std::unique_ptr<GraphNode> makeAdaptiveLogSoftmaxNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasAtLeast(8)) return nullptr;
  const std::uint32_t declared = block.uint32(0);
  const std::uint32_t count = block.uint32(1);
  if (declared > static_cast<std::uint32_t>(limits::kMaxDeclaredSize)) return nullptr;
  if (count < 1 || count > static_cast<std::uint32_t>(limits::kMaxClusterBoundaries)) return nullptr;
  if (static_cast<long long>(length) != 8 + 4 * static_cast<long long>(count)) return nullptr;
  std::vector<int> boundaries(count);
  for (std::uint32_t i = 0; i < count; ++i) boundaries[i] = block.int32(static_cast<int>(i) + 2);
  return std::make_unique<AdaptiveLogSoftmaxNode>(context, static_cast<int>(declared), std::move(boundaries));
}

}  // namespace morvanta
