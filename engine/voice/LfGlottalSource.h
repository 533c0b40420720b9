#pragma once

#include <memory>
#include <vector>

#include "engine/voice/ExcitationSource.h"
#include "engine/voice/FloatFrameInterpolator.h"
#include "engine/voice/GlottalPulseParams.h"
#include "engine/voice/LfPulse.h"
#include "engine/voice/LfShapeTable.h"
#include "engine/voice/ZeroPhaseDecimator.h"

namespace morvanta {

class ComputeBackend;
class GlottalParamsNode;

// What the source counts while it runs (never printed from the render in a
// release build).
struct LfGlottalDiagnostics {
  long long recomputedSamples = 0;  // samples whose times the callback changed
  long long rejectedSamples = 0;    // returned times outside the pulse domain: sounded as 0
  long long droppedRecords = 0;     // returned records beyond the samples waiting
  long long unvoicedFrames = 0;     // frames with a non-finite or non-positive f0
  // The last recomputed sample: the table's times and rates per second
  // (eps / T, alpha / T), and the callback's times with the solved rates.
  LfParams cached;
  LfParams recomputed;
};

// A Liljencrants-Fant pulse train synthesised sample by sample. Frames are
// interpolated to per-sample (f0, shape, voicing); the phase follows f0, the
// pulse index counts wraps, and the shape key is looked up in the model's
// table (GlottalParamsNode). Every sample's parameters pass through the pulse
// callback, which may change them; changed times are solved again
// (solveLfShape), unchanged ones take the table's rates. Each sample is
// normalised by the pulse spectrum's magnitude at the table's second
// harmonic, so level does not depend on shape.
//
// At 48 kHz with a hop of at least 240 it synthesises at 192 kHz (os 4) and
// decimates through ZeroPhaseDecimator; otherwise it runs at the output
// rate. Blocks of `hop` samples come from the pool; a stream of n frames
// gives exactly n blocks, the last of them in the render with the end flag.
class LfGlottalSource : public ExcitationSource {
 public:
  // `params` must hold at least one row and outlive the source.
  LfGlottalSource(ComputeBackend* context, const GlottalParamsNode* params, std::shared_ptr<BufferPool> pool, int hop,
                  int rate, float gain);

  // An empty function object installs copyPulseParams.
  void setPulseCallback(PulseCallback callback);
  // Back to the start of a stream: everything queued is dropped.
  void reset() override;
  // Appends blocks to `out` (does not empty it and leaves its end mark
  // alone); one phase per block (the phase of its first sample) goes to
  // `phasesOut`. A render after the end without a reset ends the process.
  void render(BufferList& out, const ExcitationFrameList& frames, std::vector<double>* phasesOut) override;

  ComputeBackend* context() const { return context_; }
  int oversampling() const { return os_; }
  int hop() const { return hop_; }
  int pulseIndex() const { return pulseIndex_; }
  bool ended() const { return ended_; }
  // Synthesis samples waiting in the decimator (0 without one).
  int pendingSamples() const { return decimator_ ? decimator_->pending() : 0; }
  const LfGlottalDiagnostics& diagnostics() const { return diagnostics_; }
  // Whether this build prints the recompute lines (ENGINE_LF_DIAGNOSTICS,
  // Debug builds), at most once per render.
  static bool printsDiagnostics();

 private:
  struct ParamEntry {
    std::int32_t pulseIndex;
    float f0, voicing, phase, te, tp, ta, epsilonRate, alphaRate;
  };
  void appendFrameFloats(const ExcitationFrameList& frames);
  void makeRecords();
  float soundSample(const GlottalPulseParams& record, const ParamEntry& entry);
  float normaliser(const LfParams& normalised);
  void deliverBlocks(BufferList& out, std::vector<double>* phasesOut);

  ComputeBackend* context_;
  const GlottalParamsNode* params_;
  std::shared_ptr<BufferPool> pool_;
  ShapeTableView table_;
  float period_;
  int hop_;
  int rate_;
  float gain_;
  int os_;
  FloatFrameInterpolator interpolator_;
  std::unique_ptr<ZeroPhaseDecimator> decimator_;
  PulseCallback callback_;
  double phase_ = 0.0;
  int pulseIndex_ = 0;
  bool fresh_ = true;
  bool ended_ = false;
  float lastValidF0_ = 100.0f;
  // The normaliser of the last parameter set, reused while it repeats.
  LfParams lastNormParams_{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  float lastNorm_ = 1.0f;
  LfGlottalDiagnostics diagnostics_;
  bool printedThisRender_ = false;

  std::vector<float> frameFloats_;
  std::vector<float> triples_;
  std::vector<ParamEntry> queue_;  // FIFO: entries not yet sounded
  std::vector<GlottalPulseParams> pulses_;
  std::vector<GlottalPulseParams> sounded_;
  std::vector<float> synthesis_;
  std::vector<double> samplePhases_;
  std::vector<float> filtered_;
  std::vector<float> outputSamples_;
  std::vector<double> outputPhases_;
};

}  // namespace morvanta
