/*
 * Converts sample blocks into feature frames by way of a log-compressed spectrum, summed band
 * projections and two parallel paths that are added again before the output layer. The band sum
 * feeds both the mixer, whose frames wait in a queue, and the pre-variant and variant layers,
 * which may release theirs later. That queue and the layers' own delays carry over between calls,
 * so they have to be reset together. Binding checks the whole chain of frame rates and widths
 * first, so that processing can pair frames by position.
 */
#include "engine/ops/SpectralEncoderNode.h"

#include <algorithm>

#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/LayerNode.h"
#include "engine/modules/ParameterWords.h"
#include "engine/modules/StftNode.h"
#include "engine/ops/OperatorFactories.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/tensor/VectorTensor.h"

namespace morvanta {

SpectralEncoderNode::SpectralEncoderNode(ComputeBackend* context, Shape shape)
    : GraphNode(context), shape_(std::move(shape)) {}

SpectralEncoderNode::~SpectralEncoderNode() = default;

std::unique_ptr<GraphNode> SpectralEncoderNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<SpectralEncoderNode>(cloneContext(targetStore), shape_), targetStore);
}

int SpectralEncoderNode::variantValue(int index) const {
  ENGINE_CHECK(index >= 0 && index < variantCount(), "variant index out of range");
  return shape_.variantValues[static_cast<std::size_t>(index)];
}

void SpectralEncoderNode::selectVariant(int index) {
  ENGINE_CHECK(index < variantCount(), "variant index out of range");
  // Switching clears nothing: frames already waiting in the residual queue stay and are paired
  // with whatever the new variant releases.
  selected_ = index < 0 ? variantCount() - 1 : index;
}

bool SpectralEncoderNode::bindChildren() {
  analysis_ = nullptr;
  mixer_ = preVariant_ = outputLayer_ = nullptr;
  scaler_ = nullptr;
  bandLayers_.clear();
  variants_.clear();
  const std::size_t nb = shape_.bands.size(), v = shape_.variantValues.size();
  // Children 0 .. 4 are fixed, the bands start at 5 and the variants at 5 + NB: NB = 2 and V = 3
  // need 10 children, with bands at 5 and 6 and variants at 7 .. 9.
  if (children.size() != nb + v + 5) return false;
  auto* stft = dynamic_cast<StftNode*>(child(0));
  if (stft == nullptr || !stft->isMagnitude()) return false;
  for (const Band& band : shape_.bands)
    if (static_cast<long long>(band.start) + band.width > stft->binCount()) return false;
  auto* mixer = dynamic_cast<LayerNode*>(child(1));
  auto* preVariant = dynamic_cast<LayerNode*>(child(2));
  auto* outputLayer = dynamic_cast<LayerNode*>(child(3));
  auto* scaler = dynamic_cast<FeatureNormalizer*>(child(4));
  if (mixer == nullptr || preVariant == nullptr || outputLayer == nullptr || scaler == nullptr) return false;
  // The band sum and the mixer pair frames by position; the residual queue
  // absorbs delays of the variant path, not a change of frame rate.
  const auto keepsRate = [](const LayerNode& layer) {
    // The lower bound rules out a stride of 0/0, which would otherwise pass as equal.
    return layer.strideNumerator() == layer.strideDenominator() && layer.strideNumerator() >= 1;
  };
  if (!framesAligned(*mixer) || !keepsRate(*preVariant)) return false;
  if (!acceptsWidth(mixer, shape_.featureWidth) || !acceptsWidth(preVariant, shape_.featureWidth)) return false;
  // Collected locally and moved into the members only after the last check, so a refused bind
  // leaves the node's pointers and lists cleared.
  std::vector<LayerNode*> bands, variants;
  for (std::size_t i = 0; i < nb; ++i) {
    auto* layer = dynamic_cast<LayerNode*>(child(5 + i));
    if (layer == nullptr || !framesAligned(*layer) || !acceptsWidth(layer, shape_.bands[i].width)) return false;
    bands.push_back(layer);
  }
  // Every band layer is fed frames as wide as the first band; the variant
  // runs on the pre-variant layer's frames, the output layer on its frames.
  for (std::size_t i = 0; i < nb; ++i)
    if (!acceptsWidth(bands[i], shape_.bands[0].width)) return false;
  const int preWidth = preVariant->widthAfter(shape_.featureWidth);
  for (std::size_t i = 0; i < v; ++i) {
    auto* layer = dynamic_cast<LayerNode*>(child(5 + nb + i));
    if (layer == nullptr || !keepsRate(*layer)) return false;
    // Checked for every variant, not just the default, because selectVariant can switch later
    // without another bind.
    if (outputLayer->widthAfter(layer->widthAfter(preWidth)) == LayerNode::kRefusedWidth) return false;
    variants.push_back(layer);
  }
  analysis_ = stft;
  mixer_ = mixer;
  preVariant_ = preVariant;
  outputLayer_ = outputLayer;
  scaler_ = scaler;
  bandLayers_ = std::move(bands);
  variants_ = std::move(variants);
  selected_ = static_cast<int>(v) - 1;
  reset();
  return true;
}

// The children's held-back frames and the residual queue are dropped together; clearing only one
// would pair later variant frames with the wrong mixer frames.
void SpectralEncoderNode::reset() {
  resetChildren();
  fresh_ = true;
  lastFlag_ = false;
  residual_.clear();
  for (TensorList* list :
       {&frames_, &bandInputs_, &bandOutputs_, &bandSum_, &mixerOut_, &preOut_, &variantOut_, &layerOut_}) {
    pool_.trim(*list, 0);
    list->endOfStream = false;
  }
}

void SpectralEncoderNode::process(TensorList& output, const float* samples, int count, bool endOfStream) {
  lastFlag_ = endOfStream;
  fresh_ = false;
  stftAnalyze(*analysis_, frames_, samples, count, endOfStream);
  const std::size_t f = frames_.size();
  const int n = analysis_->fftLength();
  if (n >= 2) {
    for (std::size_t i = 0; i < f; ++i) {
      VectorTensor& frame = frames_[i];
      float* x = frame.writeData();
      // For N = 512 and a frame of 257 bins, bins 0 .. 255 are compressed and bin 256 keeps its
      // plain magnitude. A zero magnitude becomes 0.1 ln(0.001), about -0.69.
      const int compressed = std::min(n / 2, frame.size());
      for (int j = 0; j < compressed; ++j) {
        if (x != nullptr)
          x[j] = floorLogDouble(x[j], 0.001);
        else
          frame.set(j, floorLogDouble(frame.get(j), 0.001));
      }
    }
  }

  // One width serves all bands because the factory refuses unequal ones, so the same input list
  // can be refilled for each band.
  const int width = shape_.bands.empty() ? 0 : shape_.bands[0].width;
  const int fw = shape_.featureWidth;
  pool_.fit(bandInputs_, f, width, context());
  pool_.fit(bandSum_, f, fw, context());
  bandInputs_.endOfStream = bandSum_.endOfStream = endOfStream;
  // The loop below only adds, so whatever the pooled frames held before has to go first.
  for (std::size_t i = 0; i < f; ++i) bandSum_[i].zero();
  // The band layers and the mixer release one frame per frame, so a call
  // without frames (most calls of the worker's rhythm) skips them.
  for (std::size_t b = 0; b < shape_.bands.size() && f > 0; ++b) {
    // A band starting at 40 with width 16 takes bins 40 .. 55 into elements 0 .. 15.
    for (std::size_t i = 0; i < f; ++i) tally_.copy(bandInputs_[i], 0, frames_[i], shape_.bands[b].start, width);
    bandLayers_[b]->process(bandOutputs_, bandInputs_);
    if (bandOutputs_.size() != f) tally_.note();
    for (std::size_t i = 0; i < std::min(f, bandOutputs_.size()); ++i) tally_.add(bandSum_[i], bandOutputs_[i]);
  }

  // Without frames the mixer is skipped; its output list stays as it was
  // (the mixer's own vectors) and is not read.
  if (f > 0) mixer_->process(mixerOut_, bandSum_);
  // Counting the skipped mixer's old frames here would queue an earlier call's residuals a second
  // time.
  const std::size_t mixed = f > 0 ? mixerOut_.size() : 0;
  for (std::size_t i = 0; i < mixed; ++i) {
    const VectorTensor& frame = mixerOut_[i];
    // The frame size is taken from the mixer's output, and changed only while nothing is queued,
    // since waiting frames have the old size.
    if (residual_.empty() && residual_.frameSize() != frame.size()) residual_.configure(frame.size());
    VectorTensor& queued = residual_.push(context());
    tally_.copy(queued, 0, frame, 0, queued.size());
  }
  capQueue(residual_, tally_);
  // Unlike the mixer, these layers run even without new frames: they may be holding some back, and
  // the empty band sum still carries the end-of-stream flag to them.
  preVariant_->process(preOut_, bandSum_);
  variants_[static_cast<std::size_t>(selected_)]->process(variantOut_, preOut_);
  std::size_t r = variantOut_.size();
  if (r > residual_.size()) {
    tally_.note();
    r = residual_.size();
  }
  for (std::size_t i = 0; i < r; ++i) tally_.add(variantOut_[i], residual_[i]);
  // Removes just the frames paired now. If 3 mixer frames are queued and the variant releases 1,
  // residual 0 is used and 2 wait for the variant's next frames.
  residual_.popFront(r);

  outputLayer_->process(layerOut_, variantOut_);
  // The pool sizes all frames like the first one; a frame of another width is resized before it is
  // denormalised.
  const int size = layerOut_.empty() ? 0 : layerOut_[0].size();
  pool_.fit(output, layerOut_.size(), size, context());
  output.endOfStream = layerOut_.endOfStream;
  for (std::size_t i = 0; i < layerOut_.size(); ++i) {
    if (layerOut_[i].size() != size) output[i].resize(layerOut_[i].size());
    scaler_->denormalizeTensor(output[i], layerOut_[i]);
  }
}

// Unsigned 16-bit values NB, Fw, V, P4, then NB pairs (start, width), then V
// variant values: exactly 4 NB + 2 V + 8 bytes; NB, V and P4 non-zero, every
// width equal to the first and non-zero, the variant values strictly
// increasing.
std::unique_ptr<GraphNode> makeSpectralEncoderNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.valid() || length <= 8) return nullptr;
  const int nb = halfWord(block, 0);
  SpectralEncoderNode::Shape shape;
  shape.featureWidth = halfWord(block, 1);
  const int v = halfWord(block, 2);
  shape.p4 = halfWord(block, 3);
  if (nb == 0 || v == 0 || shape.p4 == 0) return nullptr;
  // NB = 2 and V = 3 need 8 + 6 + 8 = 22 bytes; the bands then fill half words 4 .. 7 and the
  // variant values begin at 8.
  if (static_cast<long long>(length) != 4LL * nb + 2LL * v + 8) return nullptr;
  for (int b = 0; b < nb; ++b) {
    const SpectralEncoderNode::Band band{halfWord(block, 4 + 2 * b), halfWord(block, 5 + 2 * b)};
    if (band.width == 0 || (b > 0 && band.width != shape.bands[0].width)) return nullptr;
    shape.bands.push_back(band);
  }
  for (int i = 0; i < v; ++i) {
    const std::uint16_t value = halfWord(block, 4 + 2 * nb + i);
    // Duplicates are refused too, so the last variant, the one bindChildren selects, has the
    // largest value.
    if (i > 0 && value <= shape.variantValues.back()) return nullptr;
    shape.variantValues.push_back(value);
  }
  return std::make_unique<SpectralEncoderNode>(context, std::move(shape));
}

}  // namespace morvanta
