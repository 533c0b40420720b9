#include "engine/ops/VoiceModelNode.h"

#include "engine/modules/BindHelpers.h"
#include "engine/modules/FeatureNormalizer.h"
#include "engine/modules/Limits.h"
#include "engine/modules/ParameterWords.h"
#include "engine/ops/FrameSynthesizerNode.h"
#include "engine/ops/GaussianNoiseNode.h"
#include "engine/ops/HeadNodes.h"
#include "engine/ops/LayerWrapperNode.h"
#include "engine/ops/PeakReferenceNode.h"
#include "engine/ops/PositionalEncodingNode.h"
#include "engine/ops/ResidualHeadsNode.h"
#include "engine/ops/SpectralEncoderNode.h"
#include "engine/ops/SpectralPitchTrackerNode.h"
#include "engine/ops/VoiceAnalysisStream.h"
#include "engine/ops/VoiceSynthesisStream.h"

namespace morvanta {
namespace {

// Hands out the `Interface` part of a cloned node; null when the clone
// failed or the node does not implement it.
template <typename Node, typename Interface>
std::unique_ptr<Interface> cloneAs(const Node* node) {
  if (node == nullptr) return nullptr;
  std::unique_ptr<GraphNode> copy = node->clone(nullptr);
  auto* typed = dynamic_cast<Node*>(copy.get());
  if (typed == nullptr) return nullptr;
  copy.release();
  return std::unique_ptr<Interface>(typed);
}

}  // namespace

ScalerClone cloneScaler(const GraphNode* node) {
  ScalerClone result;
  if (node == nullptr) return result;
  result.node = node->clone(nullptr);
  result.scaler = dynamic_cast<FeatureNormalizer*>(result.node.get());
  if (result.scaler == nullptr) result.node.reset();
  return result;
}

VoiceModelNode::VoiceModelNode(ComputeBackend* context, const Parameters& parameters)
    : GraphNode(context), parameters_(parameters) {}

std::unique_ptr<GraphNode> VoiceModelNode::clone(ParameterStore* targetStore) const {
  return finishClone(std::make_unique<VoiceModelNode>(cloneContext(targetStore), parameters_), targetStore);
}

int VoiceModelNode::resolve(int index, int count) {
  if (count <= 0) return 0;
  if (index < 0 || index >= count) return count - 1;
  return index;
}

bool VoiceModelNode::bindChildren() {
  positional_ = nullptr;
  spectral_ = nullptr;
  encoder_ = nullptr;
  heads_ = nullptr;
  peak_ = nullptr;
  synthesizers_.clear();
  featureScalerNode_ = outputScalerNode_ = nullptr;
  noise_ = nullptr;
  wrapper_ = nullptr;
  const int h = parameters_.synthesizers;
  if (children.size() != static_cast<std::size_t>(h) + 7) return false;
  GraphNode* scalerNode = nullptr;
  if (parameters_.mode == 0) {
    positional_ = exactly<PositionalEncodingNode>(child(0));
    encoder_ = dynamic_cast<SpectralEncoderNode*>(child(1));
    heads_ = dynamic_cast<ResidualHeadsNode*>(child(2));
    if (positional_ == nullptr || encoder_ == nullptr || heads_ == nullptr) return false;
    OutputSpecNode* spec = heads_->outputSpec();
    if (spec != nullptr && spec->childCount() == 1 && spec->scaler() != nullptr) scalerNode = spec->child(0);
  } else {
    encoder_ = dynamic_cast<SpectralEncoderNode*>(child(0));
    spectral_ = exactly<SpectralPitchTrackerNode>(child(1));
    if (encoder_ == nullptr || spectral_ == nullptr) return false;
    if (dynamic_cast<FeatureNormalizer*>(child(2)) != nullptr) scalerNode = child(2);
  }
  peak_ = exactly<PeakReferenceNode>(child(3));
  for (int i = 0; i < h; ++i) {
    auto* synthesizer = dynamic_cast<FrameSynthesizerNode*>(child(static_cast<std::size_t>(4 + i)));
    if (synthesizer == nullptr) return false;
    synthesizers_.push_back(synthesizer);
  }
  GraphNode* optional = child(static_cast<std::size_t>(h + 4));
  outputScalerNode_ = dynamic_cast<FeatureNormalizer*>(optional) != nullptr ? optional : nullptr;
  noise_ = exactly<GaussianNoiseNode>(child(static_cast<std::size_t>(h + 5)));
  wrapper_ = exactly<LayerWrapperNode>(child(static_cast<std::size_t>(h + 6)));
  featureScalerNode_ = scalerNode;
  if (peak_ == nullptr || scalerNode == nullptr || noise_ == nullptr || wrapper_ == nullptr) return false;
  return true;
}

FrameSynthesizerNode* VoiceModelNode::synthesizer(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= synthesizers_.size()) return nullptr;
  return synthesizers_[static_cast<std::size_t>(index)];
}

std::unique_ptr<PitchTracker> VoiceModelNode::clonePitchTracker(int variant) const {
  if (parameters_.mode == 0) {
    auto tracker = cloneAs<PositionalEncodingNode, PitchTracker>(positional_);
    if (tracker) static_cast<PositionalEncodingNode&>(*tracker).selectVariant(resolve(variant, pitchVariantCount()));
    return tracker;
  }
  auto tracker = cloneAs<SpectralPitchTrackerNode, PitchTracker>(spectral_);
  if (tracker) static_cast<SpectralPitchTrackerNode&>(*tracker).selectDecoder(resolve(variant, pitchVariantCount()));
  return tracker;
}

std::unique_ptr<VoiceSynthesisStream> VoiceModelNode::createSynthesisStream(const SynthesisOptions* options) const {
  if (encoder_ == nullptr) return nullptr;
  const SynthesisOptions chosen = options != nullptr ? *options : SynthesisOptions{};
  FrameSynthesizerNode* synthesizer = this->synthesizer(resolve(chosen.synthesizer, synthesizerCount()));
  if (synthesizer == nullptr) return nullptr;
  const int p5 = synthesizer->frameSize();
  const int produced = synthesizer->outputWidth();
  // The frame layouts need enough synthesizer values and a scaler for them.
  if (synthesizer->phaseBlock() == 0) {
    if (p5 < 72 || outputScalerNode_ == nullptr) return nullptr;
    if (produced >= 0 && produced < 71) return nullptr;
  } else {
    const FeatureNormalizer* scaler = encoder_->scaler();
    if (scaler == nullptr) return nullptr;
    if (scaler->featureCount() > 0 && scaler->featureCount() < p5 - 1) return nullptr;
  }
  // The level measure reads the first 20 (mode 0) or A − 1 (mode 1) feature values.
  const FeatureNormalizer* features = dynamic_cast<const FeatureNormalizer*>(featureScalerNode_);
  const int width = features != nullptr ? features->featureCount() : 0;
  const int needed = synthesizer->levelMode() == 0 ? 20 : synthesizer->levelWidth() - 1;
  if (parameters_.mode == 0 && width > 0 && width < needed) return nullptr;
  auto stream = std::make_unique<VoiceSynthesisStream>(*this, chosen);
  if (!stream->valid()) return nullptr;
  return stream;
}

std::unique_ptr<VoiceAnalysisStream> VoiceModelNode::createAnalysisStream(const AnalysisOptions* options) const {
  const AnalysisOptions chosen = options != nullptr ? *options : AnalysisOptions{};
  auto stream = std::make_unique<VoiceAnalysisStream>(*this, chosen.pitchVariant, chosen.encoderVariant);
  if (!stream->valid()) return nullptr;
  return stream;
}

std::unique_ptr<NoiseSource> VoiceModelNode::cloneNoiseNode() const {
  return cloneAs<GaussianNoiseNode, NoiseSource>(noise_);
}

std::unique_ptr<LayerProcess> VoiceModelNode::cloneLayerWrapper() const {
  return cloneAs<LayerWrapperNode, LayerProcess>(wrapper_);
}

int VoiceModelNode::pitchVariantCount() const {
  if (parameters_.mode == 0) return positional_ != nullptr ? positional_->variantCount() : 0;
  return spectral_ != nullptr ? spectral_->decoderCount() : 0;
}

int VoiceModelNode::pitchVariantValue(int index) const {
  if (index < 0 || index >= pitchVariantCount()) return 0;
  if (parameters_.mode == 0) return positional_->variantValue(index);
  return static_cast<int>(spectral_->decoderVariantValue(index));
}

int VoiceModelNode::encoderVariantCount() const { return encoder_ != nullptr ? encoder_->variantCount() : 0; }

int VoiceModelNode::encoderVariantValue(int index) const {
  if (index < 0 || index >= encoderVariantCount()) return 0;
  return encoder_->variantValue(index);
}

int VoiceModelNode::synthesizerPhaseBlock(int index) const {
  const FrameSynthesizerNode* s = synthesizer(index);
  return s != nullptr ? s->phaseBlock() : 0;
}

int VoiceModelNode::synthesizerFrameSize(int index) const {
  const FrameSynthesizerNode* s = synthesizer(index);
  return s != nullptr ? s->frameSize() : 0;
}

int VoiceModelNode::wrapperFirstParameter() const { return wrapper_ != nullptr ? wrapper_->firstParameter() : 0; }
int VoiceModelNode::wrapperSecondParameter() const { return wrapper_ != nullptr ? wrapper_->secondParameter() : 0; }
int VoiceModelNode::peakReferenceE() const { return peak_ != nullptr ? peak_->e() : -1; }

std::unique_ptr<GraphNode> makeVoiceModelNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(14) && !block.hasExactly(18)) return nullptr;
  VoiceModelNode::Parameters p;
  int offset = 0;
  if (length == 18) {
    const std::uint32_t code = block.uint32(0);
    p.mode = code == 1 ? 1 : 0;
    offset = 4;
  }
  p.sampleRate = block.int32AtByte(offset);
  p.length = block.int32AtByte(offset + 4);
  p.step = halfWord(block, (offset + 8) / 2);
  p.factor = halfWord(block, (offset + 10) / 2);
  p.synthesizers = halfWord(block, (offset + 12) / 2);
  if (p.sampleRate < 4000) return nullptr;
  if (p.length <= 0 || (p.length & (p.length - 1)) != 0) return nullptr;
  if (p.step > p.length || p.factor < 2 || p.synthesizers == 0) return nullptr;
  if (p.synthesizers > limits::kMaxVoiceModelSize) return nullptr;
  return std::make_unique<VoiceModelNode>(context, p);
}

}  // namespace morvanta
