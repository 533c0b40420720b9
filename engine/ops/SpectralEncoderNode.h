#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/FrameQueue.h"
#include "engine/modules/GraphNode.h"
#include "engine/modules/OutputPool.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/OperatorSupport.h"

namespace morvanta {

class FeatureNormalizer;
class LayerNode;
class StftNode;

// Turns blocks of samples into frames of voice features: a short-time
// analysis whose bins below N/2 are log-compressed (0.1 ln(max(x + 0.001,
// 1e-10)) in double precision), NB equal-width bands each projected by its
// own layer and summed, then a band mixer (the residual path), a
// pre-variant layer, the selected variant layer plus the residual, an
// output layer, and denormalisation by the scaler.
//
// When the variant path holds frames back, the matching mixer frames wait in
// the residual queue, so every output frame is its variant frame plus its
// own mixer frame, and the output holds as many frames as the output layer
// releases.
//
// Children: the StftNode (magnitudes; every band within its bins), the band
// mixer, the pre-variant and the output layer, a FeatureNormalizer, NB band
// layers, V variant layers. The band layers and the mixer release one frame
// per input frame (latency 0); the pre-variant and variant layers keep the
// frame rate (stride 1/1) and may delay. bindChildren selects the last variant.
class SpectralEncoderNode : public GraphNode {
 public:
  struct Band {
    int start = 0;
    int width = 0;
  };
  struct Shape {
    int featureWidth = 0;
    int p4 = 0;
    std::vector<Band> bands;
    std::vector<std::uint16_t> variantValues;
  };

  SpectralEncoderNode(ComputeBackend* context, Shape shape);
  ~SpectralEncoderNode() override;

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  void reset() override;
  bool bindChildren() override;
  // One denormalised feature frame per frame the output layer releases.
  void process(TensorList& output, const float* samples, int count, bool endOfStream);

  int variantCount() const { return static_cast<int>(shape_.variantValues.size()); }
  int variantValue(int index) const;
  int selectedVariant() const { return selected_; }
  // Any negative value selects the last variant.
  void selectVariant(int index);
  // The scaler that denormalises the output frames.
  FeatureNormalizer* scaler() const { return scaler_; }
  const Shape& shape() const { return shape_; }
  std::size_t residualQueueLength() const { return residual_.size(); }
  bool fresh() const { return fresh_; }
  std::int64_t shapeMismatches() const { return tally_.count(); }

 private:
  Shape shape_;
  int selected_ = -1;
  StftNode* analysis_ = nullptr;
  LayerNode* mixer_ = nullptr;
  LayerNode* preVariant_ = nullptr;
  LayerNode* outputLayer_ = nullptr;
  FeatureNormalizer* scaler_ = nullptr;
  std::vector<LayerNode*> bandLayers_;
  std::vector<LayerNode*> variants_;

  FrameQueue residual_;
  TensorList frames_, bandInputs_, bandOutputs_, bandSum_, mixerOut_, preOut_, variantOut_, layerOut_;
  OutputPool pool_;
  bool fresh_ = true;
  bool lastFlag_ = false;
  ShapeTally tally_;
};

}  // namespace morvanta
