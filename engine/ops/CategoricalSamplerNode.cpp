/*
 * Draws one class per stage for a frame and writes the embedding of each drawn class to two output
 * tensors. The stages run in order because each one adds a projection of its embedding to the
 * hidden vector that the next one scores. The generator state carries on from call to call until
 * it is reset or set, so repeating a result needs the same state as well as the same input.
 * bindChildren must succeed first: it fills the layer lists and sizes the work tensors that
 * process reuses.
 */
#include "engine/ops/CategoricalSamplerNode.h"

#include <cmath>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/EmbeddingNode.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/OperatorSupport.h"
#include "engine/ops/Pcg32.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

// choices_ gets its full length here, so lastChoices() holds one zero per stage before the first
// call and process can write by index.
CategoricalSamplerNode::CategoricalSamplerNode(ComputeBackend* context, int stages, int classes, int embeddingSize,
                                               int hiddenSize)
    : GraphNode(context),
      stages_(stages),
      classes_(classes),
      embeddingSize_(embeddingSize),
      hiddenSize_(hiddenSize),
      choices_(static_cast<std::size_t>(stages), 0) {}

std::unique_ptr<GraphNode> CategoricalSamplerNode::clone(ParameterStore* targetStore) const {
  // Only the four sizes are handed over, so the new sampler is constructed with the initial
  // generator state, not the current one.
  return finishClone(std::make_unique<CategoricalSamplerNode>(cloneContext(targetStore), stages_, classes_,
                                                              embeddingSize_, hiddenSize_),
                     targetStore);
}

void CategoricalSamplerNode::reset() {
  resetChildren();
  // Restarting the generator repeats the same series of draws. The last choices and the mismatch
  // count are kept.
  state_ = kInitialState;
}

bool CategoricalSamplerNode::bindChildren() {
  logits_.clear();
  embeddings_.clear();
  projections_.clear();
  // Each stage has three children except the last, which has no projection: 3 stages need 3·3 − 1
  // = 8 children, at indices 0 to 7.
  if (children.size() != static_cast<std::size_t>(3 * stages_ - 1)) return false;
  for (int i = 0; i < stages_; ++i) {
    auto* logits = dynamic_cast<LayerNode*>(child(3 * i));
    auto* embedding = dynamic_cast<EmbeddingNode*>(child(3 * i + 1));
    if (logits == nullptr || embedding == nullptr) return false;
    if (embedding->entryCount() != classes_ || embedding->entrySize() != embeddingSize_) return false;
    const int width = knownOutputWidth(logits);
    // A negative width means the layer cannot tell its output width; it is accepted here, and
    // process checks the real size.
    if (width >= 0 && width != classes_) return false;
    if (!acceptsWidth(logits, hiddenSize_)) return false;
    logits_.push_back(logits);
    embeddings_.push_back(embedding);
    if (i + 1 < stages_) {
      auto* projection = dynamic_cast<LayerNode*>(child(3 * i + 2));
      if (projection == nullptr) return false;
      const int projected = knownOutputWidth(projection);
      if (projected >= 0 && projected != hiddenSize_) return false;
      if (!acceptsWidth(projection, embeddingSize_)) return false;
      projections_.push_back(projection);
    }
  }
  // Each work list holds a single frame, and they are resized only once every child has passed.
  resizeTensorList(hidden_, context(), 1, hiddenSize_);
  resizeTensorList(probabilities_, context(), 1, classes_);
  resizeTensorList(embedding_, context(), 1, embeddingSize_);
  resizeTensorList(projection_, context(), 1, hiddenSize_);
  return true;
}

std::uint32_t CategoricalSamplerNode::nextPcg32(std::uint64_t& state) {
  Pcg32 generator{state};
  const std::uint32_t output = generator.next();
  state = generator.state;
  return output;
}

// Walks the cumulative distribution by subtracting each probability from u until it turns
// negative. With p = {0.2, 0.5, 0.3} and u = 0.6, u becomes 0.4 and then −0.1, so class 1 is
// chosen.
int CategoricalSamplerNode::choose(const VectorTensor& p, int classes, double u) {
  const int n = classes < p.size() ? classes : p.size();
  int lastNonZero = -1;
  for (int j = 0; j < n; ++j) {
    const float pj = p.get(j);
    // This scan covers all values before the draw is used, so a non-finite value behind the class
    // that would be chosen still gives class 0.
    if (!std::isfinite(pj)) return 0;
    if (pj != 0.0f) lastNonZero = j;
  }
  for (int j = 0; j < n; ++j) {
    u -= static_cast<double>(p.get(j));
    // The comparison is strict so that a class of probability zero is not chosen: with u = 0 and p
    // = {0, 1}, class 0 leaves u at 0 and class 1 is taken.
    if (u < 0.0) return j;
  }
  // An empty or all-zero vector has no last non-zero class and gives the last class instead.
  return lastNonZero >= 0 ? lastNonZero : (classes > 0 ? classes - 1 : 0);
}

namespace {

// Stores one value when `index` lies inside `dst`; answers whether it did.
bool storeInside(VectorTensor& dst, long long index, float value) {
  if (index < 0 || index >= dst.size()) return false;
  dst.set(static_cast<int>(index), value);
  return true;
}

}  // namespace

void CategoricalSamplerNode::process(VectorTensor& interleaved, int interleavedBase, VectorTensor& packed,
                                     int packedOffset, const VectorTensor& hiddenInput, float inverseTemperature) {
  // A failed bind leaves fewer than stages_ entries, because the last stage's layer is added only
  // after all its checks. The size alone therefore shows whether the bind succeeded.
  ENGINE_CHECK(logits_.size() == static_cast<std::size_t>(stages_), "sampler used before a successful bind");
  VectorTensor& hidden = hidden_[0];
  // The input is copied because the stages add to the hidden vector, while the caller's tensor is
  // const.
  if (!copyElements(hidden, 0, hiddenInput, 0, hidden.size()) || hiddenInput.size() != hidden.size()) ++mismatches_;
  long long offset = packedOffset;
  for (int i = 0; i < stages_; ++i) {
    logits_[static_cast<std::size_t>(i)]->process(probabilities_, hidden_);
    if (probabilities_.size() != 1) {
      ++mismatches_;
      resizeTensorList(probabilities_, context(), 1, classes_);
      // All-zero scores turn into equal probabilities in the softmax, so the stage still draws a
      // class.
      probabilities_[0].zero();
    }
    VectorTensor& p = probabilities_[0];
    if (p.size() != classes_) ++mismatches_;
    if (inverseTemperature != 1.0f) p.scaleTo(p, inverseTemperature);
    p.softmax(p);
    // One number is drawn per stage even after a mismatch, so a call advances the generator by
    // exactly stages_ steps. An output of 0x80000000 gives u = 0.5.
    const double u = static_cast<double>(nextPcg32(state_)) * 0x1p-32;
    const int choice = choose(p, classes_, u);
    choices_[static_cast<std::size_t>(i)] = choice;
    VectorTensor& e = embedding_[0];
    // choose stays within 0 to classes_ − 1, and the bind made sure that the embedding has
    // classes_ entries.
    embeddings_[static_cast<std::size_t>(i)]->copyEntry(e, choice);
    for (int k = 0; k < embeddingSize_; ++k) {
      const float value = e.get(k);
      // With 3 stages, 4 embedding values and both bases 0, value 2 of stage 1 goes to interleaved
      // 1 + 2·3 = 7 and to packed 4 + 2 = 6. The 64-bit index cannot overflow before the range
      // check.
      const long long at = static_cast<long long>(interleavedBase) + i + static_cast<long long>(k) * stages_;
      if (!storeInside(interleaved, at, value)) ++mismatches_;
      if (!storeInside(packed, offset + k, value)) ++mismatches_;
    }
    offset += embeddingSize_;
    if (i + 1 < stages_) {
      projections_[static_cast<std::size_t>(i)]->process(projection_, embedding_);
      if (projection_.size() == 1 && projection_[0].size() == hiddenSize_) {
        // This changes hidden_ in place, which is the input of the next stage's logits layer.
        projection_[0].combineInto(hidden);
      } else {
        // The next stage then runs on the hidden vector without this stage's contribution.
        ++mismatches_;
        if (projection_.size() != 1) resizeTensorList(projection_, context(), 1, hiddenSize_);
      }
    }
  }
}

std::unique_ptr<GraphNode> makeCategoricalSamplerNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                      std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(8)) return nullptr;
  const int stages = halfWord(block, 0);
  const int classes = halfWord(block, 1);
  const int embeddingSize = halfWord(block, 2);
  const int hiddenSize = halfWord(block, 3);
  if (stages == 0 || classes < 2 || embeddingSize == 0 || hiddenSize == 0) return nullptr;
  const int cap = limits::kMaxVoiceModelSize;
  if (stages > cap || classes > cap || embeddingSize > cap || hiddenSize > cap) return nullptr;
  // One frame writes stages · embeddingSize values to the packed output, so the product is capped
  // as well as each factor.
  if (static_cast<long long>(stages) * embeddingSize > cap) return nullptr;
  return std::make_unique<CategoricalSamplerNode>(context, stages, classes, embeddingSize, hiddenSize);
}

}  // namespace morvanta
