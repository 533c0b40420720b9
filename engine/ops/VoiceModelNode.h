#pragma once

// The voice model
// ---------------
// VoiceModelNode holds a complete voice model as its children and makes the
// streams that use it: VoiceAnalysisStream reads a recorded clip into pitch
// and level records, normalised features and a voice vector;
// VoiceSynthesisStream turns live input into parameter frames for the voice
// engine, conditioned on a target voice vector. Each stream owns clones of
// the children it needs, so any number of streams run side by side.
//
// Two modes. Mode 0: a PositionalEncodingNode gives the pitch, a
// SpectralEncoderNode followed by ResidualHeadsNode heads the features.
// Mode 1: a SpectralPitchTrackerNode gives pitch, level and head features in
// one pass. Children by index (H synthesizers):
//
//   index      mode 0                      mode 1
//   0          PositionalEncodingNode      SpectralEncoderNode
//   1          SpectralEncoderNode         SpectralPitchTrackerNode
//   2          ResidualHeadsNode           FeatureNormalizer
//   3          PeakReferenceNode           PeakReferenceNode
//   4 … H+3    FrameSynthesizerNode        FrameSynthesizerNode
//   H+4        FeatureNormalizer or any other node (then absent)
//   H+5        GaussianNoiseNode
//   H+6        LayerWrapperNode
//
// The model's feature scaler is, in mode 0, the scaler of the heads'
// OutputSpecNode and, in mode 1, child 2.
//
// Parameters (14 or 18 bytes, packed): [mode (i32; 0 or 1, larger codes give
// mode 0) when 18 bytes], sample rate (i32, ≥ 4000), N (i32, a positive power
// of two), S (u16, ≤ N), G (u16, ≥ 2), H (u16, 1 … 4096).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/ops/VoiceModelInterface.h"

namespace morvanta {

class FeatureNormalizer;
class FrameSynthesizerNode;
class GaussianNoiseNode;
class LayerWrapperNode;
class PeakReferenceNode;
class PositionalEncodingNode;
class ResidualHeadsNode;
class SpectralEncoderNode;
class SpectralPitchTrackerNode;

class VoiceModelNode : public GraphNode, public VoiceModelInterface {
 public:
  struct Parameters {
    int mode = 0;
    int sampleRate = 48000;
    int length = 1024;
    int step = 240;
    int factor = 2;
    int synthesizers = 1;
  };

  VoiceModelNode(ComputeBackend* context, const Parameters& parameters);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  bool bindChildren() override;

  std::unique_ptr<PitchTracker> clonePitchTracker(int variant) const override;
  std::unique_ptr<VoiceSynthesisStream> createSynthesisStream(const SynthesisOptions* options) const override;
  std::unique_ptr<VoiceAnalysisStream> createAnalysisStream(const AnalysisOptions* options) const override;
  std::unique_ptr<NoiseSource> cloneNoiseNode() const override;
  std::unique_ptr<LayerProcess> cloneLayerWrapper() const override;
  int sampleRate() const override { return parameters_.sampleRate; }
  int step() const override { return parameters_.step; }
  int pitchVariantCount() const override;
  int pitchVariantValue(int index) const override;
  int encoderVariantCount() const override;
  int encoderVariantValue(int index) const override;
  int synthesizerCount() const override { return parameters_.synthesizers; }
  int synthesizerPhaseBlock(int index) const override;
  int synthesizerFrameSize(int index) const override;
  int wrapperFirstParameter() const override;
  int wrapperSecondParameter() const override;
  int peakReferenceE() const override;

  const Parameters& parameters() const { return parameters_; }
  int mode() const { return parameters_.mode; }
  // The typed children (after a successful bind).
  PositionalEncodingNode* positionalTracker() const { return positional_; }
  SpectralPitchTrackerNode* spectralTracker() const { return spectral_; }
  SpectralEncoderNode* encoder() const { return encoder_; }
  ResidualHeadsNode* heads() const { return heads_; }
  PeakReferenceNode* peakReference() const { return peak_; }
  FrameSynthesizerNode* synthesizer(int index) const;
  // The node that implements the model's feature scaler, and the optional
  // output scaler (null when absent).
  GraphNode* featureScalerNode() const { return featureScalerNode_; }
  GraphNode* outputScalerNode() const { return outputScalerNode_; }
  GaussianNoiseNode* noise() const { return noise_; }
  LayerWrapperNode* wrapper() const { return wrapper_; }

  // Resolves a variant index: negative means the last of `count`; an index
  // past the end is clamped to the last.
  static int resolve(int index, int count);

 private:
  Parameters parameters_;
  PositionalEncodingNode* positional_ = nullptr;
  SpectralPitchTrackerNode* spectral_ = nullptr;
  SpectralEncoderNode* encoder_ = nullptr;
  ResidualHeadsNode* heads_ = nullptr;
  PeakReferenceNode* peak_ = nullptr;
  std::vector<FrameSynthesizerNode*> synthesizers_;
  GraphNode* featureScalerNode_ = nullptr;
  GraphNode* outputScalerNode_ = nullptr;
  GaussianNoiseNode* noise_ = nullptr;
  LayerWrapperNode* wrapper_ = nullptr;
};

// A clone of `node` (which implements FeatureNormalizer) and its interface;
// both null when the clone fails.
struct ScalerClone {
  std::unique_ptr<GraphNode> node;
  FeatureNormalizer* scaler = nullptr;
};
ScalerClone cloneScaler(const GraphNode* node);

std::unique_ptr<GraphNode> makeVoiceModelNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                              std::vector<std::uint8_t> blob);

}  // namespace morvanta
