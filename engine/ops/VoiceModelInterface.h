#pragma once

#include <memory>

namespace morvanta {

class LayerProcess;
class NoiseSource;
class PitchTracker;
class VoiceAnalysisStream;
class VoiceSynthesisStream;

// What the rest of the system asks of a voice model: stream objects (each a
// private set of clones, so streams run independently of each other and of
// the model) and facts about the model's variants.
class VoiceModelInterface {
 public:
  // Variant choices of a synthesis stream; -1 picks the last variant.
  struct SynthesisOptions {
    int pitchVariant = -1;
    int encoderVariant = -1;
    int synthesizer = -1;
  };
  struct AnalysisOptions {
    int pitchVariant = -1;
    int encoderVariant = -1;
  };

  virtual ~VoiceModelInterface() = default;

  virtual std::unique_ptr<PitchTracker> clonePitchTracker(int variant) const = 0;
  // Null when the model cannot feed the chosen synthesizer's frame layout.
  virtual std::unique_ptr<VoiceSynthesisStream> createSynthesisStream(const SynthesisOptions* options) const = 0;
  virtual std::unique_ptr<VoiceAnalysisStream> createAnalysisStream(const AnalysisOptions* options) const = 0;
  virtual std::unique_ptr<NoiseSource> cloneNoiseNode() const = 0;
  virtual std::unique_ptr<LayerProcess> cloneLayerWrapper() const = 0;
  virtual int sampleRate() const = 0;
  virtual int step() const = 0;
  virtual int pitchVariantCount() const = 0;
  virtual int pitchVariantValue(int index) const = 0;
  virtual int encoderVariantCount() const = 0;
  virtual int encoderVariantValue(int index) const = 0;
  virtual int synthesizerCount() const = 0;
  virtual int synthesizerPhaseBlock(int index) const = 0;
  virtual int synthesizerFrameSize(int index) const = 0;
  virtual int wrapperFirstParameter() const = 0;
  virtual int wrapperSecondParameter() const = 0;
  virtual int peakReferenceE() const = 0;
};

}  // namespace morvanta
