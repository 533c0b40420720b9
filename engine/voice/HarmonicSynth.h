#pragma once

#include <memory>
#include <vector>

#include "engine/voice/BufferPool.h"

namespace morvanta {

class ComputeBackend;
class VectorParamNode;
class VectorTensor;

// One analysis frame for HarmonicSynth: its fundamental, the fundamental's
// phase at the frame centre (cycles) and 2 K values, K log-amplitudes then K
// phases (radians), harmonic j at j and K + j.
struct HarmonicFrame {
  float f0 = 0.0f;
  float phaseOrigin = 0.0f;
  const VectorTensor* params = nullptr;
};

struct HarmonicFrameList {
  std::vector<HarmonicFrame> frames;
  bool endOfStream = false;
};

// Renders a sum of harmonics per frame, two frames long and centred on the
// frame, weights it with a periodic Hann window and overlap-adds it at hop
// frameSize, handing out one block per frame one frame late (the end of a
// stream adds the last half). The harmonic multipliers (harmonic j sounds at
// f0 times multiplier j) are copied from the harmonic table at construction.
// A positive log-amplitude counts as 0, so no harmonic exceeds amplitude 1;
// a frame whose values are missing or not finite adds silence. The sums
// are plain CPU loops: the back end an engine passes is not needed.
class HarmonicSynth {
 public:
  HarmonicSynth(ComputeBackend* backend, const VectorParamNode& harmonicTable, std::shared_ptr<BufferPool> framePool,
                int frameSize, float windowGain, float framePeriod);

  void reset();
  // Empties `out`, then appends the finished blocks; out's end mark is the
  // finished state. A call after the end-of-stream batch ends the process.
  void synthesizeHarmonics(BufferList& out, const HarmonicFrameList& frames);

  int harmonicCount() const { return static_cast<int>(multipliers_.size()); }
  int frameSize() const { return frameSize_; }
  bool finished() const { return finished_; }
  // Frames that added nothing because their values were unusable.
  long long skippedFrames() const { return skippedFrames_; }

 private:
  static constexpr int kLanes = 8;
  // Adds amplitude cos(start + step s), s = 0 ... 2 N - 1, to the accumulator.
  void addHarmonic(double amplitude, double start, double step);

  std::shared_ptr<BufferPool> framePool_;
  std::vector<float> overlap_;
  std::vector<float> accumulator_;
  std::vector<float> window_;
  std::vector<float> multipliers_;
  int frameSize_;
  float framePeriod_;
  bool firstFrame_ = true;
  bool finished_ = false;
  long long skippedFrames_ = 0;
};

}  // namespace morvanta
