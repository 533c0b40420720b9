#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"
#include "engine/voice/RingQueue.h"

namespace morvanta {

class LayerNode;

// Runs one layer per frequency band over the same input frames and joins the
// band outputs into full-width frames, one list per output stream.
//
// Band b covers elements [start, end) of the output frame (L = end - start);
// its layer's frame holds L values for output 0, then L for output 1, and so
// on. Linear fades at the band's edges cross-fade overlapping bands: element
// j of the rising edge is weighted j / (fadeIn - 1), element j of the falling
// edge (L - 1 - j) / (fadeOut - 1); a fade of 0 leaves the edge unweighted.
// Band layers may deliver with different delays, so every band queues its
// frames and a merge emits only as many frames as every band can give.
//
// The single child is a GroupNode holding the band layers in band order.
// A band frame shorter than outputCount x L reads zeros where it ends; such
// frames are counted.
class BandMergeNode : public GraphNode {
 public:
  static constexpr int kMaxOutputs = 3;
  static constexpr int kMaxBands = 1024;
  static constexpr int kMaxEnd = 65536;
  // Frames a band may queue beyond the slowest band.
  static constexpr std::size_t kMaxLead = 1024;

  struct Band {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t fadeIn = 0;
    std::int32_t fadeOut = 0;
  };

  BandMergeNode(ComputeBackend* context, int outputCount, std::vector<Band> bands);
  ~BandMergeNode() override;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  // Runs the band layers on `input` and sets outputs[0 .. outputCount) to
  // the merged frames of this call, each with the input's end-of-stream
  // mark. Without bands the outputs are left empty.
  void mergeBands(TensorList* const* outputs, TensorList& input);

  int outputCount() const { return outputCount_; }
  int bandCount() const { return static_cast<int>(bands_.size()); }
  const Band& band(int b) const { return bands_[static_cast<std::size_t>(b)].range; }
  LayerNode* bandLayer(int b) const { return bands_[static_cast<std::size_t>(b)].layer; }
  // The largest band end: the width of every merged frame (0 without bands).
  int width() const { return width_; }
  // Band frames that were shorter than outputCount x L.
  std::int64_t shortBandFrames() const { return shortFrames_; }
  // Frames dropped from a band that ran kMaxLead frames ahead.
  std::int64_t droppedBandFrames() const { return droppedFrames_; }

 private:
  struct BandState {
    Band range;
    LayerNode* layer = nullptr;
    TensorList layerOutputs;
    RingQueue<std::unique_ptr<VectorTensor>> pending;
  };

  void addBand(float* out, const BandState& band, const VectorTensor& frame, int output);

  int outputCount_;
  int width_ = 0;
  std::vector<BandState> bands_;
  std::int64_t shortFrames_ = 0;
  std::int64_t droppedFrames_ = 0;
};

// Factory: outputCount (1 ... 3), bandCount (0 ... 1024), then per band
// start, end, fadeIn, fadeOut as signed 32-bit words; 0 <= start < end <=
// 65536, each fade 0 or 2 ... L. The block is exactly 16 x bandCount + 8
// bytes.
std::unique_ptr<GraphNode> makeBandMergeNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                             std::vector<std::uint8_t> blob);

}  // namespace morvanta
