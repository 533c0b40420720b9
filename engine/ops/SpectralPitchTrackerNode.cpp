/*
 * Tracks pitch from sample blocks by running several spectral analyses side by side, summing
 * projections of selected bands and passing the sum through a final layer. The final layer's
 * frames are kept in the node, and both the decoding step and the feature heads read them, so
 * analysis has to come before either in each round. Each analysis branch has its own queue,
 * because a frame can be used only once every branch has delivered it. Binding validates all
 * children before it stores them and sets up the queues and scratch lists.
 */
#include "engine/ops/SpectralPitchTrackerNode.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/StftNode.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/ops/TensorPairNode.h"
#include "engine/ops/TrackingDecoderNode.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

SpectralPitchTrackerNode::SpectralPitchTrackerNode(ComputeBackend* context, Shape shape)
    : GraphNode(context), shape_(std::move(shape)) {}

SpectralPitchTrackerNode::~SpectralPitchTrackerNode() = default;

std::unique_ptr<GraphNode> SpectralPitchTrackerNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<SpectralPitchTrackerNode>(cloneContext(targetStore), shape_), targetStore);
}

// The value comes from the bound decoder itself, so before a successful bind no index passes the
// check.
std::uint32_t SpectralPitchTrackerNode::decoderVariantValue(int index) const {
  ENGINE_CHECK(index >= 0 && index < static_cast<int>(decoders_.size()), "decoder index out of range");
  return decoders_[static_cast<std::size_t>(index)]->variantValue();
}

void SpectralPitchTrackerNode::selectDecoder(int index) {
  ENGINE_CHECK(index < static_cast<int>(decoders_.size()), "decoder index out of range");
  selected_ = index < 0 ? static_cast<int>(decoders_.size()) - 1 : index;
}

bool SpectralPitchTrackerNode::bindChildren() {
  branches_.clear();
  bandLayers_.clear();
  bandScratch_.clear();
  decoders_.clear();
  heads_.clear();
  scratch_.clear();
  final_ = nullptr;
  const std::size_t b = static_cast<std::size_t>(shape_.branches), n = shape_.bands.size();
  const std::size_t d = static_cast<std::size_t>(shape_.decoders), p = static_cast<std::size_t>(shape_.heads);
  // A tracker needs a branch and a decoder; every band reads within its
  // branch's frame.
  if (b == 0 || d == 0 || children.size() != b + n + 1 + d + p) return false;
  std::vector<StftNode*> analyses;
  for (std::size_t i = 0; i < b; ++i) {
    auto* stft = dynamic_cast<StftNode*>(child(i));
    if (stft == nullptr || !stft->isMagnitude()) return false;
    // Frames of different branches are combined by index, so they must advance by the same number
    // of samples per frame.
    if (!analyses.empty() && stft->hop() != analyses.front()->hop()) return false;
    analyses.push_back(stft);
  }
  std::vector<LayerNode*> bandLayers;
  for (std::size_t i = 0; i < n; ++i) {
    const Band& band = shape_.bands[i];
    if (band.branch >= b) return false;
    // Both values are unchecked 32-bit words from the parameters; a 32-bit sum could wrap, as
    // 0xFFFFFFFF + 2 gives 1, and pass as a small end bin.
    if (static_cast<std::uint64_t>(band.firstBin) + band.width >
        static_cast<std::uint64_t>(analyses[band.branch]->binCount()))
      return false;
    auto* layer = dynamic_cast<LayerNode*>(child(b + i));
    if (layer == nullptr || !framesAligned(*layer) || !acceptsWidth(layer, band.width)) return false;
    bandLayers.push_back(layer);
  }
  auto* finalLayer = dynamic_cast<LayerNode*>(child(b + n));
  if (finalLayer == nullptr) return false;
  // The band sum is as wide as the first band layer's frames; the final
  // layer runs on it and every head on the final layer's frames.
  const int sumWidth = bandLayers.empty() ? 0 : bandLayers[0]->widthAfter(static_cast<int>(shape_.bands[0].width));
  const int finalWidth = finalLayer->widthAfter(sumWidth);
  if (finalWidth == LayerNode::kRefusedWidth) return false;
  std::vector<TrackingDecoderNode*> decoders;
  for (std::size_t i = 0; i < d; ++i) {
    auto* decoder = exactly<TrackingDecoderNode>(child(b + n + 1 + i));
    if (decoder == nullptr) return false;
    decoders.push_back(decoder);
  }
  std::vector<TensorPairNode*> heads;
  for (std::size_t i = 0; i < p; ++i) {
    auto* head = exactly<TensorPairNode>(child(b + n + 1 + d + i));
    if (head == nullptr) return false;
    // Both layers of a head run on the same final frames, so each is tested against that width on
    // its own.
    if (head->first() == nullptr || head->first()->widthAfter(finalWidth) == LayerNode::kRefusedWidth ||
        head->second() == nullptr || head->second()->widthAfter(finalWidth) == LayerNode::kRefusedWidth)
      return false;
    heads.push_back(head);
  }

  // Nothing is stored before this point, so a refused bind leaves the lists empty and the final
  // layer null.
  branches_.resize(b);
  for (std::size_t i = 0; i < b; ++i) {
    branches_[i].analysis = analyses[i];
    branches_[i].queue.configure(analyses[i]->binCount());
  }
  bandLayers_ = std::move(bandLayers);
  for (const Band& band : shape_.bands) {
    // Bands of equal width share one scratch list: widths 8, 16, 8 create two lists and the
    // indices 0, 1, 0. Sharing works because analyze fills and consumes a band's scratch before it
    // turns to the next band.
    auto it = std::find_if(scratch_.begin(), scratch_.end(), [&](const Scratch& s) { return s.width == band.width; });
    if (it == scratch_.end()) {
      scratch_.emplace_back();
      scratch_.back().width = band.width;
      // Growing the vector may move its elements and invalidate the iterator, so it is taken
      // again; for the same reason bands keep indices rather than pointers.
      it = scratch_.end() - 1;
    }
    bandScratch_.push_back(static_cast<std::size_t>(it - scratch_.begin()));
  }
  final_ = finalLayer;
  decoders_ = std::move(decoders);
  heads_ = std::move(heads);
  selected_ = static_cast<int>(d) - 1;
  reset();
  return true;
}

// Queued spectra go together with the analyses' own state, so that no branch starts the next
// stream with frames left over from the last one.
void SpectralPitchTrackerNode::reset() {
  resetChildren();
  analysisFlag_ = decodeFlag_ = headFlag_ = false;
  for (Branch& branch : branches_) {
    pool_.trim(branch.output, 0);
    branch.output.endOfStream = false;
    branch.queue.clear();
  }
  for (Scratch& s : scratch_) {
    pool_.trim(s.list, 0);
    s.list.endOfStream = false;
  }
  for (TensorList* list : {&bandOutput_, &bandSum_, &finalOutput_, &headOutput1_, &headOutput2_}) {
    pool_.trim(*list, 0);
    list->endOfStream = false;
  }
  bandFrames_ = 0;
}

void SpectralPitchTrackerNode::analyze(const float* samples, int count, bool endOfStream) {
  analysisFlag_ = endOfStream;
  for (Branch& branch : branches_) {
    stftAnalyze(*branch.analysis, branch.output, samples, count, endOfStream);
    for (std::size_t i = 0; i < branch.output.size(); ++i) {
      // The log is applied to the queued copy once, on arrival; frames that wait for a slower
      // branch are not compressed again in a later call.
      VectorTensor& queued = branch.queue.push(context());
      tally_.copy(queued, 0, branch.output[i], 0, queued.size());
      float* x = queued.writeData();
      for (int j = 0; j < queued.size(); ++j) {
        // Without direct write access the same values go through get and set, one element at a
        // time.
        if (x != nullptr)
          x[j] = floorLogSingle(x[j], shape_.logOffset);
        else
          queued.set(j, floorLogSingle(queued.get(j), shape_.logOffset));
      }
    }
    capQueue(branch.queue, tally_);
  }
  std::size_t frames = branches_[0].queue.size();
  // The slowest branch sets the pace: with 3 and 5 frames queued, 3 are processed now and 2 of the
  // second branch wait for the next call.
  for (const Branch& branch : branches_) frames = std::min(frames, branch.queue.size());
  bandFrames_ = frames;

  for (std::size_t n = 0; n < shape_.bands.size(); ++n) {
    const Band& band = shape_.bands[n];
    TensorList& scratch = scratch_[bandScratch_[n]].list;
    const int width = static_cast<int>(band.width);
    pool_.fit(scratch, frames, width, context());
    scratch.endOfStream = endOfStream;
    const FrameQueue& queue = branches_[band.branch].queue;
    for (std::size_t t = 0; t < frames; ++t)
      tally_.copy(scratch[t], 0, queue[t], static_cast<int>(band.firstBin), width);
    bandSum_.endOfStream = endOfStream;
    // The sum is emptied as well, or the final layer would receive the previous call's frames
    // again.
    if (frames == 0) {
      // Band layers release one frame per frame: without frames they have
      // nothing to do (most calls of the worker's rhythm).
      pool_.fit(bandSum_, 0, 0, context());
      continue;
    }
    bandLayers_[n]->process(bandOutput_, scratch);
    if (bandOutput_.size() != frames) tally_.note();
    const std::size_t common = std::min(frames, bandOutput_.size());
    // The first band fixes the sum's width and overwrites the pooled frames, which may hold old
    // values; later bands only add. Frames the first layer failed to deliver are zeroed so that
    // those additions start from a clean sum.
    if (n == 0) {
      pool_.fit(bandSum_, frames, bandOutput_.empty() ? 0 : bandOutput_[0].size(), context());
      for (std::size_t t = 0; t < frames; ++t) {
        if (t < common)
          tally_.copy(bandSum_[t], 0, bandOutput_[t], 0, bandSum_[t].size());
        else
          bandSum_[t].zero();
      }
    } else {
      for (std::size_t t = 0; t < common; ++t) tally_.add(bandSum_[t], bandOutput_[t]);
    }
  }
  // Popped only after all bands are done, since several bands may read the same branch; each queue
  // loses the same count, which keeps the branches aligned.
  for (Branch& branch : branches_) branch.queue.popFront(frames);
  // Runs even without new frames, so the end-of-stream flag reaches it. The result stays valid for
  // decode and computeFeatureHeads until the next analyze or reset.
  final_->process(finalOutput_, bandSum_);
}

void SpectralPitchTrackerNode::decode(std::vector<PitchFrame>& records, std::vector<float>* sideValues,
                                      bool endOfStream) {
  decodeFlag_ = endOfStream;
  // Only the selected decoder sees the frames; the others do not advance, so one chosen later has
  // no history of the frames it missed.
  decoders_[static_cast<std::size_t>(selected_)]->trackingDecodeStep(records, sideValues, finalOutput_);
}

// The short route without feature heads or side values; a caller that needs those calls analyze,
// decode and computeFeatureHeads itself.
void SpectralPitchTrackerNode::process(std::vector<PitchFrame>& records, const float* samples, int count,
                                       bool endOfStream) {
  analyze(samples, count, endOfStream);
  decode(records, nullptr, endOfStream);
}

void SpectralPitchTrackerNode::computeFeatureHeads(TensorList& featuresA, TensorList& featuresC, bool endOfStream) {
  headFlag_ = endOfStream;
  const std::size_t frames = finalOutput_.size();
  const int a = shape_.widthA, c = shape_.widthC, p = shape_.heads;
  // Each output frame holds the heads side by side: with P = 2 and A = 4 it has 8 values, and head
  // 1 writes elements 4 .. 7. Without heads both lists are empty, however many frames there are.
  pool_.fit(featuresA, p == 0 ? 0 : frames, a * p, context());
  pool_.fit(featuresC, p == 0 ? 0 : frames, c * p, context());
  featuresA.endOfStream = featuresC.endOfStream = endOfStream;
  for (int i = 0; i < p; ++i) {
    heads_[static_cast<std::size_t>(i)]->first()->process(headOutput1_, finalOutput_);
    heads_[static_cast<std::size_t>(i)]->second()->process(headOutput2_, finalOutput_);
    if (headOutput1_.size() != frames || headOutput2_.size() != frames) tally_.note();
    // Every slot is either copied or zeroed, because pooled frames may still hold an earlier
    // call's values.
    for (std::size_t t = 0; t < frames; ++t) {
      if (t < headOutput1_.size())
        tally_.copy(featuresA[t], i * a, headOutput1_[t], 0, a);
      else
        zeroElements(featuresA[t], i * a, a);
      if (t < headOutput2_.size())
        tally_.copy(featuresC[t], i * c, headOutput2_[t], 0, c);
      else
        zeroElements(featuresC[t], i * c, c);
    }
  }
  // One softmax spans the values of all heads in a frame, so the whole row sums to 1, not each
  // head's part. It therefore has to wait until every head has written; a slot zeroed above counts
  // as a score of 0, not as a weight of 0.
  for (std::size_t t = 0; t < featuresA.size(); ++t) {
    // A and C may be 0, which gives frames without elements; those are skipped.
    if (featuresA[t].size() > 0) featuresA[t].softmax(featuresA[t]);
    if (featuresC[t].size() > 0) featuresC[t].softmax(featuresC[t]);
  }
}

// Longer than 28 bytes: the log offset (a float in 0 .. 10; -0 counts as
// 0), head widths A and C and the branch count B (each below 65536), the
// band count N (1 .. 63), the decoder count D and the head count P (each
// below 64), then N band entries of three words (branch, first bin, width):
// exactly 28 + 12 N bytes.
std::unique_ptr<GraphNode> makeSpectralPitchTrackerNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                        std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  // Together with the exact length below this refuses N = 0, so a node made here has at least one
  // band.
  if (!block.valid() || length <= 28) return nullptr;
  const std::uint32_t offsetBits = block.uint32(0);
  const float offset = block.float32(0);
  // Any set sign bit is refused except in the pattern of -0 itself; NaN and infinity without a
  // sign fall to the next test.
  if ((offsetBits & 0x80000000u) != 0 && offsetBits != 0x80000000u) return nullptr;
  if (!std::isfinite(offset) || offset > 10.0f) return nullptr;
  for (int i = 1; i <= 3; ++i)
    if (block.uint32(i) >= 65536) return nullptr;
  const std::uint32_t bands = block.uint32(4);
  if (bands >= 64 || block.uint32(5) >= 64 || block.uint32(6) >= 64) return nullptr;
  // Five bands need 28 + 60 = 88 bytes.
  if (static_cast<long long>(length) != 28LL + 12LL * bands) return nullptr;
  const long long heads = block.uint32(6);
  // The head count is 64-bit, so the products cannot wrap; the limit also keeps the row widths a *
  // p and c * p in computeFeatureHeads within int.
  if (block.uint32(1) * heads > limits::kMaxWidth || block.uint32(2) * heads > limits::kMaxWidth) return nullptr;
  SpectralPitchTrackerNode::Shape shape;
  // -0 compares equal to 0, so it is stored as plain 0.
  shape.logOffset = offset == 0.0f ? 0.0f : offset;
  shape.widthA = static_cast<int>(block.uint32(1));
  shape.widthC = static_cast<int>(block.uint32(2));
  // A branch or decoder count of 0 passes here and is refused by bindChildren, as are band entries
  // that point outside their branch.
  shape.branches = static_cast<int>(block.uint32(3));
  shape.decoders = static_cast<int>(block.uint32(5));
  shape.heads = static_cast<int>(block.uint32(6));
  for (std::uint32_t i = 0; i < bands; ++i) {
    // Seven header words come first, so band 2 is read from words 13, 14 and 15.
    const int w = 7 + 3 * static_cast<int>(i);
    shape.bands.push_back({block.uint32(w), block.uint32(w + 1), block.uint32(w + 2)});
  }
  return std::make_unique<SpectralPitchTrackerNode>(context, std::move(shape));
}

}  // namespace morvanta
