#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"
#include "engine/ops/PitchTracker.h"

namespace morvanta {

class LayerNode;

// Turns hidden feature frames into pitch records. Per frame: a score per
// pitch bin, the best bin (penalising jumps of 6 or more bins from the
// previous frame's bin by 0.2 per bin beyond 5), the bin's positional
// encoding appended to the hidden frame, and a value layer that gives the
// pitch. Also a voicing decision and an optional side value per frame.
//
// Children (LayerNodes): trunk (input -> hidden), score, voicing, side and
// value (hidden + encoding -> value). The last four must release one frame
// per hidden frame in the same call (latency 0, stride 1/1): the step pairs
// their frames by position. The previous bin carries over between steps
// until reset().
class TrackingDecoderNode : public GraphNode {
 public:
  TrackingDecoderNode(ComputeBackend* context, std::uint32_t variantValue, int encodingSize);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;

  // Appends one record per decoded frame (and its side value when
  // `sideValues` is given) for the frames of `input`.
  void trackingDecodeStep(std::vector<PitchFrame>& records, std::vector<float>* sideValues, TensorList& input);

  // A number the decoder's owner reads; the step does not use it.
  std::uint32_t variantValue() const { return variantValue_; }
  int encodingSize() const { return encoding_.size(); }
  // -1 before the first decoded frame of a stream.
  int previousBin() const { return previousBin_; }
  std::int64_t shapeMismatches() const { return tally_.count(); }
  // The scores of the latest step, after the jump penalty.
  const TensorList& lastScores() const { return scores_; }

 private:
  void penalise(VectorTensor& scores) const;

  std::uint32_t variantValue_;
  PositionalEncoding encoding_;
  LayerNode* trunk_ = nullptr;
  LayerNode* score_ = nullptr;
  LayerNode* voicing_ = nullptr;
  LayerNode* side_ = nullptr;
  LayerNode* value_ = nullptr;
  int previousBin_ = -1;
  TensorList hidden_, scores_, voicingOut_, sideOut_, valueInput_, valueOutput_;
  OutputPool pool_;
  std::vector<float> code_;
  ShapeTally tally_;
};

}  // namespace morvanta
