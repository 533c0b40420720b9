#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/voice/ExcitationSource.h"

namespace morvanta {

class ComputeBackend;

// For every frame, a sum of the frame's harmonics two hops long, weighted by
// a periodic Hann window and overlap-added at 50 %: the block of frame i is
// the second half of frame i - 1's burst plus the first half of frame i's,
// so the first frame after construction or reset yields no block and the
// end of a stream adds one tail block. Mode 0 takes the harmonic amplitudes
// and phases from the LF pulse spectrum of the frame's shape
// (lfHarmonicShape), mode 1 makes them flat (1 / K each).
//
// The sum over K <= 2 hop harmonics is one chirp-z transform per frame, with
// a scratch block the source keeps.
class HarmonicSource : public ExcitationSource {
 public:
  HarmonicSource(ComputeBackend* context, std::shared_ptr<BufferPool> pool, int mode, int hop, float gain,
                 float framePeriod);

  void reset() override;
  // Empties `out` first; its end-of-stream mark becomes the ended state.
  // One phase per frame (the running phase of the fundamental in cycles,
  // not wrapped) goes to `phasesOut`. After the tail block of the end of a
  // stream, renders give nothing until reset.
  void render(BufferList& out, const ExcitationFrameList& frames, std::vector<double>* phasesOut) override;

  ComputeBackend* context() const { return context_; }
  int hop() const { return hop_; }
  int mode() const { return mode_; }
  bool ended() const { return ended_; }
  double phase() const { return phase_; }
  // The harmonic count of the last voiced frame rendered, and its amplitudes
  // (index k, 1 ... K).
  int lastHarmonicCount() const { return lastHarmonicCount_; }
  float harmonicAmplitude(int k) const { return amplitudes_[k]; }

 private:
  void renderFrame(const ExcitationFrame& frame, float sampleRate);
  // Fills magnitudes_ and phases_ for harmonics 1 ... count of the shape
  // `key`. The pulse spectrum of a harmonic depends on the key alone, so the
  // values of the last key are kept and only harmonics not yet computed for
  // it are added (a voice of constant shape computes each value once).
  void shapeHarmonics(float key, int count);

  ComputeBackend* context_;
  std::shared_ptr<BufferPool> pool_;
  int mode_;
  int hop_;
  float framePeriod_;
  double phase_ = 0.0;
  bool first_ = true;
  bool ended_ = false;
  bool tailDelivered_ = false;
  int lastHarmonicCount_ = 0;
  std::uint32_t shapeKeyBits_ = 0;
  int shapeCount_ = 0;  // harmonics of magnitudes_ and phases_ valid for the key
  std::vector<float> overlap_;
  std::vector<float> frame_;
  std::vector<float> window_;
  std::vector<float> real_;
  std::vector<float> imag_;
  std::vector<float> frequencies_;
  std::vector<float> amplitudes_;
  std::vector<float> magnitudes_;
  std::vector<float> phases_;
  std::vector<float> scratch_;
};

}  // namespace morvanta
