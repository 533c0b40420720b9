/*
 * Turns an ordered list of child nodes into a VoiceEngine and forwards the host's calls to it. The
 * factory decodes the parameter block into settings_; bindChildren then takes the timing from the
 * analysis child, finds the other children by position and builds the engine only once partsFit
 * and widthsFit both agree. Without an engine, process gives an empty list, setMode and reset do
 * nothing and the getters answer 0. The block callback is kept in the node and outlives a new
 * bind, while the mode and the source callback live in the engine and go with it.
 */
#include "engine/voice/VoiceEngineNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/modules/BindHelpers.h"
#include "engine/modules/ConditionedLayerNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/modules/ParameterWords.h"
#include "engine/voice/AnalysisFrontNode.h"
#include "engine/voice/BandMergeNode.h"
#include "engine/voice/DirectCepstralStreamNode.h"
#include "engine/voice/FrameTiming.h"
#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/LfGlottalSource.h"
#include "engine/voice/StreamNode.h"
#include "engine/voice/VoiceEngine.h"
#include "engine/voice/VoiceEngineTailNode.h"

namespace morvanta {
namespace {

// One frame out per frame in. The engine pairs its queues by position, so a layer with another
// rate would drift against the f0, excitation and noise queues.
bool unitStride(const LayerNode* layer) { return layer->strideNumerator() == 1 && layer->strideDenominator() == 1; }

// The kernel child of a stream, or null for a stream without one.
const LayerNode* kernelChild(const StreamNode* stream) {
  // The count is tested before child(0) is read. A single child that is not a LayerNode also gives
  // null, so callers treat that stream as having no kernel to check.
  return stream->childCount() == 1 ? dynamic_cast<const LayerNode*>(stream->child(0)) : nullptr;
}

// Whether every layer the engine feeds takes the frames it will be given:
// the decoded parameter frames into the pre layer, the layer frames (its
// output, or the decoded frames) into the aux and band layers, the merged
// features into the stream kernels and, when the filter stage runs, one
// sample per frame into its input layer, [noise pair ; layer frame] into its
// conditioned layer and what that makes through the mix and output layers.
// A layer that cannot tell its widths is taken as it is.
bool widthsFit(const VoiceEngineConfig& c, bool runsStage) {
  constexpr int kRefused = LayerNode::kRefusedWidth;
  int layerWidth = c.tailNode->decodedWidth();
  // From here on layerWidth is what the aux, band and conditioned layers are really fed: the pre
  // layer's output if there is one, else the decoded width.
  if (c.preLayer != nullptr) layerWidth = c.preLayer->widthAfter(layerWidth);
  if (layerWidth == kRefused || c.auxLayer->widthAfter(layerWidth) == kRefused) return false;
  for (int b = 0; b < c.bandMerge->bandCount(); ++b)
    if (c.bandMerge->bandLayer(b)->widthAfter(layerWidth) == kRefused) return false;
  // A stream path hands its kernel frames at least two values wide.
  const int features = std::max(c.bandMerge->width(), 2);
  for (const StreamNode* stream : {c.primaryStream, c.secondaryStream, c.extraStream}) {
    const LayerNode* kernel = stream != nullptr ? kernelChild(stream) : nullptr;
    if (kernel != nullptr && kernel->widthAfter(features) == kRefused) return false;
  }
  // The widths of the filter stage matter only when it runs, but bindChildren wants its four
  // layers present either way.
  if (!runsStage) return true;
  if (c.inputLayer->widthAfter(1) == kRefused) return false;
  // The noise pair is two values per feature: a featureCount of 16 gives 32 values, joined by one
  // layer frame.
  const int conditioned = c.conditionLayer->conditionedWidth(2 * c.featureCount, layerWidth);
  return c.outputLayer->widthAfter(c.mixLayer->widthAfter(conditioned)) != kRefused;
}

// What the engine needs of its parts beyond their types: frame rates and a
// bounded delay, streams that run at this hop with one FFT length, a band
// merge that feeds them, a filter stage whose sizes fit, a usable glottal
// table and a tail layout that holds f0.
bool partsFit(const VoiceEngineConfig& c, int frameSize, int sampleRate) {
  if (c.bandMerge->bandCount() < 1) return false;
  // Collects every layer whose stride and latency bear on the timing: aux, pre, bands and stream
  // kernels. The filter stage's layers are not among them.
  std::vector<const LayerNode*> timed = {c.auxLayer};
  if (c.preLayer != nullptr) timed.push_back(c.preLayer);
  for (int b = 0; b < c.bandMerge->bandCount(); ++b) timed.push_back(c.bandMerge->bandLayer(b));
  const StreamNode* streams[] = {c.primaryStream, c.secondaryStream, c.extraStream};
  // The primary stream sets the FFT length the others must match. It is asked for a length only
  // after it accepts the hop; -1 stands for a refusal.
  const int fftLength = c.primaryStream->acceptsHop(frameSize) ? c.primaryStream->streamFftLength(frameSize) : -1;
  if (fftLength < 0) return false;
  const int width = c.bandMerge->width();
  for (const StreamNode* stream : streams) {
    if (stream == nullptr) continue;
    if (!stream->acceptsHop(frameSize) || stream->streamFftLength(frameSize) != fftLength) return false;
    // A direct cepstral stream needs an even feature width from 2 up to the FFT length. With a
    // length of 512, widths 2 and 512 pass, while 25 and 514 are refused.
    if (dynamic_cast<const DirectCepstralStreamNode*>(stream) != nullptr &&
        (width < 2 || width % 2 != 0 || width > fftLength)) {
      return false;
    }
    if (const LayerNode* kernel = kernelChild(stream)) timed.push_back(kernel);
  }
  // Adds up the latency of all the layers, even those that run side by side, so the sum is an
  // upper bound on what they delay together. The wide type keeps the product with frameSize below
  // from overflowing an int.
  long long latency = 0;
  for (const LayerNode* layer : timed) {
    if (!unitStride(layer) || layer->latency() < 0) return false;
    latency += layer->latency();
  }
  // The bound is half a second of samples. At 24000 Hz with 240-sample frames the limit is 12000:
  // a latency of 50 frames gives 12000 and passes, 51 gives 12240 and is refused.
  if (latency * frameSize > sampleRate / 2) return false;

  const int features = c.featureCount;
  // featureCount must be even and divide the frame exactly. For 240 samples, 16 fits 15 times,
  // while 32 leaves a remainder of 16 and is refused. The remainder needs a nonzero count, which
  // the factory's minimum of 1 provides.
  if (features % 2 != 0 || features > frameSize || frameSize % features != 0) return false;
  if (auto* glottal = dynamic_cast<const GlottalParamsNode*>(c.analysisNode->sourceParams())) {
    if (glottal->enabled() && glottal->rowCount() < 1) return false;
  }
  return c.tailNode->mode() == 1 || c.tailNode->count() >= 2;
}

}  // namespace

VoiceEngineNode::VoiceEngineNode(ComputeBackend* context) : EngineHostNode(context) {
  hostFlags = kAcceptsBlockCallback | kConcreteHost;
}

// Defined here because the header only declares VoiceEngine, and deleting it needs the full type.
// The engine points into the children without owning them, so it goes first.
VoiceEngineNode::~VoiceEngineNode() { engine_.reset(); }

// Copies the settings and the source-callback flag. The engine and the callbacks are not carried
// over, and the tail flag is left for the copy's own bind to set.
std::unique_ptr<GraphNode> VoiceEngineNode::clone(ParameterStore* targetStore) const {
  auto copy = std::make_unique<VoiceEngineNode>(cloneContext(targetStore));
  copy->settings_ = settings_;
  copy->hostFlags =
      static_cast<std::uint8_t>(kAcceptsBlockCallback | kConcreteHost | (hostFlags & kAcceptsSourceCallback));
  return finishClone(std::move(copy), targetStore);
}

void VoiceEngineNode::reset() {
  if (engine_) engine_->reset();
}

bool VoiceEngineNode::bindChildren() {
  // The old engine holds raw pointers to the children it was built from, so it is dropped before
  // anything is looked up. A bind that fails further down therefore leaves no engine at all.
  engine_.reset();
  auto* analysis = childCount() > 0 ? dynamic_cast<AnalysisFrontNode*>(child(0)) : nullptr;
  if (analysis == nullptr) return false;
  // Only a glottal parameter child changes this flag. With any other source it keeps its value,
  // which is why setSourceCallback also asks the engine for its glottal source.
  if (auto* glottal = dynamic_cast<GlottalParamsNode*>(analysis->sourceParams())) {
    hostFlags = static_cast<std::uint8_t>((hostFlags & ~kAcceptsSourceCallback) |
                                          (glottal->enabled() ? kAcceptsSourceCallback : 0));
  }
  const float rate = static_cast<float>(analysis->sampleRate());
  settings_.sampleRateAsFloat = rate;
  settings_.framePeriod = analysis->framePeriod();
  // The timing fields are filled in before the remaining checks, so they describe the analysis
  // child even when the bind then fails.
  settings_.frameSize = frameSizeFor(analysis->sampleRate(), analysis->framePeriod());
  sampleRateAsFloat = rate;
  framePeriod = settings_.framePeriod;
  frameSize = settings_.frameSize;
  analysisMode = analysis->mode();
  analysisParam = static_cast<std::int32_t>(analysis->options());
  if (analysisMode != 0 && analysisMode != 1) return false;

  auto* tail = childCount() > 0 ? exactly<VoiceEngineTailNode>(child(childCount() - 1)) : nullptr;
  hostFlags = static_cast<std::uint8_t>((hostFlags & ~kHasTailNode) | (tail != nullptr ? kHasTailNode : 0));

  // Child positions follow from the two options. With a pre layer and no extra stream, i = 2, e =
  // 0 and b = 9, so 14 children are needed and the tail is child 13. With neither, b = 8 and 13
  // are needed.
  const std::size_t i = settings_.usePreLayer ? 2 : 1;
  const std::size_t e = settings_.useExtraStream ? 1 : 0;
  const std::size_t b = i + 7 + e;
  // The exact count comes before the lookups below, so each index they use is in range.
  if (childCount() != b + 5) return false;
  const auto layerAt = [this](std::size_t index) { return dynamic_cast<LayerNode*>(child(index)); };
  const auto conditionedAt = [this](std::size_t index) { return dynamic_cast<ConditionedLayerNode*>(child(index)); };
  const auto streamAt = [this](std::size_t index) { return dynamic_cast<StreamNode*>(child(index)); };

  VoiceEngineConfig config;
  config.analysisNode = analysis;
  config.preLayer = settings_.usePreLayer ? layerAt(1) : nullptr;
  config.conditionLayerA = conditionedAt(i);
  config.conditionLayerB = conditionedAt(i + 1);
  config.bandMerge = exactly<BandMergeNode>(child(i + 2));
  config.harmonicTable = dynamic_cast<VectorParamNode*>(child(i + 3));
  config.auxLayer = layerAt(i + 4);
  config.primaryStream = streamAt(i + 5);
  config.secondaryStream = streamAt(i + 6);
  config.extraStream = settings_.useExtraStream ? streamAt(i + 7) : nullptr;
  config.outputLayer = layerAt(b);
  config.inputLayer = layerAt(b + 1);
  config.conditionLayer = conditionedAt(b + 2);
  config.mixLayer = layerAt(b + 3);
  config.tailNode = tail;
  // Differs only when a pre layer is wanted but child 1 is not a LayerNode. The extra stream is
  // tested the same way below.
  if ((config.preLayer != nullptr) != settings_.usePreLayer) return false;
  if (!config.conditionLayerA || !config.conditionLayerB || !config.bandMerge || !config.harmonicTable ||
      !config.auxLayer || !config.primaryStream || !config.secondaryStream || !config.tailNode) {
    return false;
  }
  if ((config.extraStream != nullptr) != settings_.useExtraStream) return false;
  if (!config.outputLayer || !config.inputLayer || !config.conditionLayer || !config.mixLayer) return false;
  if (config.harmonicTable->tensor() == nullptr) return false;
  // One merged output per stream: the engine reads exactly as many feature lists as it has stream
  // paths.
  if (config.bandMerge->outputCount() != (settings_.useExtraStream ? 3 : 2)) return false;

  config.featureCount = settings_.featureCount;
  config.logGainA = settings_.logGainA;
  config.logGainB = settings_.logGainB;
  config.sampleRateAsFloat = rate;
  config.extraValue = settings_.extraValue;
  config.gateNoise = settings_.gateNoise;
  config.useExtraStream = settings_.useExtraStream;
  // partsFit runs first because it rejects an empty band merge and mismatched streams before
  // widthsFit follows the frames through them.
  if (!partsFit(config, frameSize, analysis->sampleRate())) return false;
  if (!widthsFit(config, analysis->runsFilterStage())) return false;
  engine_ = std::make_unique<VoiceEngine>(config);
  return true;
}

void VoiceEngineNode::process(const EngineBlockRecord& block) {
  if (!engine_) {
    // The caller's list may still hold blocks from an earlier call. They are released, so the
    // result is an empty list and not old audio.
    if (block.outputs != nullptr) {
      releaseBuffers(*block.outputs);
      block.outputs->endOfStream = false;
    }
    return;
  }
  // The callback is passed by address even when none was set; emitBlock tests it before calling.
  engine_->processBlock(block, &blockCallback_);
}

void VoiceEngineNode::setBlockCallback(EngineBlockCallback callback) {
  if ((hostFlags & kAcceptsBlockCallback) != 0) blockCallback_ = std::move(callback);
}

void VoiceEngineNode::setSourceCallback(PulseCallback callback) {
  // Needs a successful bind first. The callback is stored in the engine's glottal source, so it
  // must be set again after each new bind.
  if ((hostFlags & kAcceptsSourceCallback) == 0 || !engine_ || engine_->glottalSource() == nullptr) return;
  engine_->glottalSource()->setPulseCallback(std::move(callback));
}

void VoiceEngineNode::setMode(std::int32_t mode) {
  if (engine_) engine_->setMode(mode);
}

std::int32_t VoiceEngineNode::getMode() const { return engine_ ? engine_->mode() : 0; }

int VoiceEngineNode::delayFrames() const { return engine_ ? engine_->delayFrames() : 0; }

std::unique_ptr<GraphNode> makeVoiceEngineNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                               std::vector<std::uint8_t>) {
  const ParameterWords block(words, length);
  // Layout in bytes: 0 to 3 featureCount, 4 to 7 and 8 to 11 the log gains, 12 and 13 the flags,
  // 14 to 17 extraValue.
  if (!block.hasExactly(18)) return nullptr;
  VoiceEngineNode::Settings settings;
  settings.featureCount = block.int32(0);
  settings.logGainA = block.float32(1);
  settings.logGainB = block.float32(2);
  settings.usePreLayer = block.byte(12) != 0;
  settings.gateNoise = block.byte(13) != 0;
  std::uint32_t extraBits = 0;
  // extraValue starts at byte 14, across a word boundary, so it is put together low byte first.
  // Bytes 00 00 80 3F give 0x3F800000, which is 1.0.
  for (int k = 0; k < 4; ++k) extraBits |= static_cast<std::uint32_t>(block.byte(14 + k)) << (8 * k);
  std::memcpy(&settings.extraValue, &extraBits, sizeof extraBits);
  // The block has no field for the extra stream and Settings defaults to true, so nodes made here
  // must switch it off to bind with two streams.
  settings.useExtraStream = false;
  if (settings.featureCount < 1) return nullptr;
  for (float logGain : {settings.logGainA, settings.logGainB}) {
    // A log gain may be finite and still overflow: the float exponential of 100 is infinite, so it
    // is refused. Minus infinity passes, its exponential being 0.
    if (std::isnan(logGain) || !std::isfinite(std::exp(logGain))) return nullptr;
  }
  if (!std::isfinite(settings.extraValue)) return nullptr;
  auto node = std::make_unique<VoiceEngineNode>(context);
  node->settings() = settings;
  return node;
}

}  // namespace morvanta
