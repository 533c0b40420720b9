#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"
#include "engine/ops/PitchTracker.h"

namespace morvanta {

class LayerNode;
class StftNode;
class TensorPairNode;
class TrackingDecoderNode;

// A streaming pitch tracker built from bands: B short-time analyses of the
// input, every magnitude log-compressed in single precision
// (0.1 ln(max(x + offset, 1e-10))), N bands cut out of them (branch, first
// bin, width) and each passed through its own layer, the band outputs
// summed, a final layer, and one of D TrackingDecoderNodes turning the
// result into PitchFrames. P TensorPairNode heads give two further
// per-frame feature lists (computeFeatureHeads).
//
// Each branch queues its frames until every branch has produced them, so
// branches whose frames complete in different calls stay aligned and any
// split of the input into blocks gives the same records.
//
// Children: B StftNodes (magnitudes, one hop, every band within its
// branch's bins), N band layers (one frame per input frame, latency 0), the
// final layer, D decoders and P heads (exact types). bindChildren selects
// the last decoder; an owner may select another on a clone.
class SpectralPitchTrackerNode : public GraphNode, public PitchTracker {
 public:
  struct Band {
    std::uint32_t branch = 0;
    std::uint32_t firstBin = 0;
    std::uint32_t width = 0;
  };
  struct Shape {
    float logOffset = 0.0f;
    int widthA = 0;
    int widthC = 0;
    int branches = 0;
    int decoders = 0;
    int heads = 0;
    std::vector<Band> bands;
  };

  SpectralPitchTrackerNode(ComputeBackend* context, Shape shape);
  ~SpectralPitchTrackerNode() override;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  void process(std::vector<PitchFrame>& records, const float* samples, int count, bool endOfStream) override;

  // The analysis alone; its result is finalOutput().
  void analyze(const float* samples, int count, bool endOfStream);
  // The selected decoder's step on the final output.
  void decode(std::vector<PitchFrame>& records, std::vector<float>* sideValues, bool endOfStream);
  // Features A (A x P values per frame) and C (C x P) from the final output
  // through the heads, each frame then a softmax distribution. With no
  // heads both lists are emptied.
  void computeFeatureHeads(TensorList& featuresA, TensorList& featuresC, bool endOfStream);

  int decoderCount() const { return shape_.decoders; }
  std::uint32_t decoderVariantValue(int index) const;
  int selectedDecoder() const { return selected_; }
  // Any negative value selects the last decoder.
  void selectDecoder(int index);
  const Shape& shape() const { return shape_; }
  const TensorList& finalOutput() const { return finalOutput_; }
  std::size_t branchQueueLength(int branch) const { return branches_[static_cast<std::size_t>(branch)].queue.size(); }
  // Frames the band layers received in the latest analysis.
  std::size_t bandFrames() const { return bandFrames_; }
  // Distinct band widths, one scratch list each.
  std::size_t scratchListCount() const { return scratch_.size(); }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  struct Branch {
    StftNode* analysis = nullptr;
    TensorList output;
    FrameQueue queue;
  };
  struct Scratch {
    std::uint32_t width = 0;
    TensorList list;
  };

  Shape shape_;
  int selected_ = -1;
  std::vector<Branch> branches_;
  std::vector<LayerNode*> bandLayers_;
  std::vector<std::size_t> bandScratch_;
  LayerNode* final_ = nullptr;
  std::vector<TrackingDecoderNode*> decoders_;
  std::vector<TensorPairNode*> heads_;
  std::vector<Scratch> scratch_;
  TensorList bandOutput_, bandSum_, finalOutput_, headOutput1_, headOutput2_;
  OutputPool pool_;
  std::size_t bandFrames_ = 0;
  bool analysisFlag_ = false, decodeFlag_ = false, headFlag_ = false;
  ShapeTally tally_;
};

}  // namespace morvanta
