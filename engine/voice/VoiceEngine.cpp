/*
 * Assembles the voice engine from configured nodes, works out its total delay and returns it to
 * the start of a stream. The constructor checks the configuration, then makes the pools that the
 * streams, sources and filter stage share, then the stages themselves, and computes the delay last
 * because it depends on which stages exist. It finishes with the same reset that later separates
 * streams, so a first stream starts from the same state as any other.
 */
#include "engine/voice/VoiceEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/modules/ConditionedLayerNode.h"
#include "engine/modules/ParameterNodes.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/voice/AnalysisFrontNode.h"
#include "engine/voice/BandMergeNode.h"
#include "engine/voice/FrameTiming.h"
#include "engine/voice/GlottalParamsNode.h"
#include "engine/voice/HarmonicSource.h"
#include "engine/voice/HarmonicSynth.h"
#include "engine/voice/LfGlottalSource.h"
#include "engine/voice/NeuralFilterStage.h"
#include "engine/voice/StreamNode.h"
#include "engine/voice/VoiceEngineTailNode.h"

namespace morvanta {
namespace {

// A null node or one that is not a layer counts as no latency, so callers need not test first.
int layerLatency(const GraphNode* node) {
  const auto* layer = dynamic_cast<const LayerNode*>(node);
  return layer != nullptr ? layer->latency() : 0;
}

// The latency of a stream's kernel child (0 for a stream without one).
int kernelLatency(const StreamNode* stream) {
  return stream != nullptr && stream->childCount() == 1 ? layerLatency(stream->child(0)) : 0;
}

}  // namespace

int streamDelayFrames(const StreamNode& stream, int hop) {
  const long long n = static_cast<long long>(hop) * stream.framesPerWindow();
  const long long f = stream.streamFftLength(hop);
  const long long samples = n / 2 + f / 2 - hop;
  // Rounds up to whole frames. With hop 240, N = 960 and F = 2048, the samples are 480 + 1024 -
  // 240 = 1264, which takes 6 frames.
  return static_cast<int>((samples + hop - 1) / hop);
}

VoiceEngine::VoiceEngine(const VoiceEngineConfig& config) : nodes_(config) {
  ENGINE_CHECK(config.analysisNode != nullptr, "voice engine without an analysis node");
  ENGINE_CHECK(config.conditionLayerA != nullptr && config.tailNode != nullptr,
               "voice engine without its conditioned layer or tail node");
  ENGINE_CHECK(config.bandMerge != nullptr, "voice engine without a band merge");
  ENGINE_CHECK(config.bandMerge->outputCount() == (config.useExtraStream ? 3 : 2),
               "band merge outputs do not match the streams");
  ENGINE_CHECK(config.auxLayer != nullptr && config.harmonicTable != nullptr, "voice engine without its aux layer");
  ENGINE_CHECK(config.primaryStream != nullptr && config.secondaryStream != nullptr, "voice engine without streams");
  // Later code tests the pointer while the band merge check above uses the flag, so the two must
  // agree.
  ENGINE_CHECK((config.extraStream != nullptr) == config.useExtraStream, "extra stream and its flag disagree");
  ENGINE_CHECK(config.outputLayer && config.inputLayer && config.conditionLayer && config.mixLayer,
               "voice engine without its filter stage layers");

  const AnalysisFrontNode& analysis = *config.analysisNode;
  backend_ = analysis.context();
  // The gains are configured as logarithms, so 0 means a factor of 1.
  gainA_ = std::exp(config.logGainA);
  gainB_ = std::exp(config.logGainB);
  sampleRate_ = config.sampleRateAsFloat;
  extraValue_ = config.extraValue;
  framePeriod_ = analysis.framePeriod();
  frameSize_ = frameSizeFor(analysis.sampleRate(), analysis.framePeriod());
  featureCount_ = config.featureCount;
  ENGINE_CHECK(frameSize_ > 0, "voice engine frame size must be positive");

  fftLength_ = config.primaryStream->streamFftLength(frameSize_);
  // All streams draw spectra from one pool of fftLength_ floats, which works only if they agree on
  // that length.
  ENGINE_CHECK(config.secondaryStream->streamFftLength(frameSize_) == fftLength_ &&
                   (config.extraStream == nullptr || config.extraStream->streamFftLength(frameSize_) == fftLength_),
               "voice engine streams disagree on the FFT length");
  framePool_ = makeBufferPool(frameSize_);
  spectrumPool_ = makeBufferPool(fftLength_);
  if (featureCount_ > 0) tensorPool_ = makeTensorPool(backend_, 2 * featureCount_);

  paths_[0].node = config.primaryStream;
  paths_[1].node = config.secondaryStream;
  paths_[2].node = config.extraStream;
  for (StreamPath& path : paths_) {
    // Must come before any push: a stream node makes its own pools at its first push if none are
    // set, and refuses presets while it runs.
    if (path.node != nullptr) path.node->presetPools(framePool_, spectrumPool_);
  }

  auto* glottalParams = dynamic_cast<GlottalParamsNode*>(analysis.sourceParams());
  if (glottalParams != nullptr && glottalParams->enabled()) {
    auto glottal = std::make_unique<LfGlottalSource>(backend_, glottalParams, framePool_, frameSize_,
                                                     analysis.sampleRate(), gainA_);
    // A borrowed pointer to the object source_ owns, kept because the delay below needs its
    // oversampling factor.
    glottal_ = glottal.get();
    source_ = std::move(glottal);
  } else {
    source_ = std::make_unique<HarmonicSource>(backend_, framePool_, 0, frameSize_, gainA_, framePeriod_);
  }
  harmonicSynth_ =
      std::make_unique<HarmonicSynth>(backend_, *config.harmonicTable, framePool_, frameSize_, 1.0f, framePeriod_);
  // The stage needs an even feature count that divides the frame: 80 features fit a frame of 240
  // samples, 100 do not and leave the stage null.
  if (tensorPool_ != nullptr && featureCount_ % 2 == 0 && frameSize_ % featureCount_ == 0) {
    filterStage_ = std::make_unique<NeuralFilterStage>(framePool_, tensorPool_, config.outputLayer, config.inputLayer,
                                                       config.conditionLayer, config.mixLayer, frameSize_,
                                                       featureCount_, config.gateNoise);
  }
  // The stage can exist without running; only a running one adds to the delay.
  runStage_ = analysis.runsFilterStage() && filterStage_ != nullptr;

  if (config.extraStream != nullptr) {
    lastPath_ = 1;
    pathCount_ = 2;
  }
  // The reader count follows pathCount_, so this comes after the extra stream has been taken into
  // account.
  frameQueue_.setReaders(pathCount_ + 1);

  // Block k of a path is ready once both its features and its excitation
  // are: latencies count in frames, the source adds its own delay.
  const int pre = config.preLayer != nullptr ? config.preLayer->latency() : 0;
  int bands = 0;
  // The slowest band layer sets the latency for the whole merge.
  for (int b = 0; b < config.bandMerge->bandCount(); ++b)
    bands = std::max(bands, layerLatency(config.bandMerge->bandLayer(b)));
  const int sourceDelay = glottal_ != nullptr && glottal_->oversampling() > 1 ? 2 : 1;
  const int excitation = config.auxLayer->latency() + sourceDelay;
  for (const StreamNode* stream : {config.primaryStream, config.extraStream}) {
    if (stream == nullptr) continue;
    // The later of excitation and spectrum decides. With pre 1, excitation 3, bands 1, no kernel
    // latency and a stream delay of 6, this gives 1 + 3 + 6 = 10.
    delayFrames_ = std::max(delayFrames_, pre + std::max(excitation, bands + kernelLatency(stream)) +
                                              streamDelayFrames(*stream, frameSize_));
  }
  // The secondary stream's delay leaves out the excitation term, so it counts only the feature
  // side: 1 + 1 + 0 + 6 = 8 with the same numbers.
  delayFrames_ = std::max(delayFrames_, pre + bands + kernelLatency(config.secondaryStream) +
                                            streamDelayFrames(*config.secondaryStream, frameSize_));
  // The stage's conditioning upsampler starts half a block late, so its
  // first block completes one call later.
  if (runStage_) ++delayFrames_;
  reset();
}

// The reset calls into the configured nodes, so they must still be alive when the engine is
// destroyed.
VoiceEngine::~VoiceEngine() { reset(); }

void VoiceEngine::reset() {
  source_->reset();
  if (filterStage_) filterStage_->reset();
  harmonicSynth_->reset();
  nodes_.analysisNode->reset();
  nodes_.conditionLayerA->reset();
  if (nodes_.conditionLayerB != nullptr) nodes_.conditionLayerB->reset();
  nodes_.auxLayer->reset();
  nodes_.bandMerge->reset();
  for (StreamPath& path : paths_) {
    if (path.node == nullptr) continue;
    // The node forgets its hop but keeps the preset pools, so they need not be set again for the
    // next stream.
    path.node->reset();
    path.features.clear();
    path.emitted.clear();
    releaseBuffers(path.excitationBatch);
    releaseBuffers(path.out);
    // The end marks are cleared separately from the buffers; a leftover mark would carry the old
    // stream's end into the next one.
    path.excitationBatch.endOfStream = false;
    path.out.endOfStream = false;
    path.pushed = 0;
    // Zeroed in place rather than freed, so the next stream starts without the old stream's
    // features and keeps the tensor.
    if (path.lastFeatures) path.lastFeatures->zero();
  }
  if (nodes_.preLayer != nullptr) nodes_.preLayer->reset();
  nodes_.tailNode->reset();
  f0Queue_.clear();
  excitationFrames_.frames.clear();
  releaseBuffers(sourceOut_);
  frameQueue_.clear();
  noiseQueue_.clear();
  conditionQueue_.clear();
  releaseBuffers(stageInput_);
  releaseBuffers(stageOutput_);
  // A fixed seed makes every stream start the same noise sequence.
  noise_.seed(1);
  tailMode_ = 0;
  ended_ = false;
  framesIn_ = 0;
  blocksOut_ = 0;
  // These counts start over with each stream, unlike the stream nodes' own totals. The delay is
  // left alone, since it depends only on the configuration.
  nonFiniteSamples_ = 0;
  paddedItems_ = 0;
}

}  // namespace morvanta
