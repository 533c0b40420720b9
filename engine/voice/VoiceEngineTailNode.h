#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"
#include "engine/modules/TensorList.h"

namespace morvanta {

// The last child of a voice engine host: it fixes the layout of the
// parameter frames the engine is fed (one per analysis hop) and turns them
// into the frames the engine's layers read.
//
// A parameter frame holds `count` (P) values. In mode 1 the fundamental
// frequency f0 is the last value and the other P - 1 come first; in mode 0
// f0 is value 1 and the others are values 0, 2 ... P - 1. decode() writes,
// per frame, those P - 1 values in order, then f0, cos 2 pi phi and
// sin 2 pi phi, phi being the fundamental's phase at the frame centre in
// cycles (advanced by f0 x frame period, in double precision). In mode 1 the
// first P values therefore keep their positions.
//
// An f0 that is not finite or lies outside 20 Hz ... 0.45 x the sample rate
// makes the frame invalid; the last valid f0 (100 Hz at the start) stands in
// for it. A frame of another size than P becomes zeros, with the held f0,
// and is invalid too. Invalid frames are unvoiced for the engine; both kinds
// are counted.
class VoiceEngineTailNode : public GraphNode {
 public:
  static constexpr int kMaxCount = 4096;
  static constexpr float kInitialF0 = 100.0f;
  static constexpr float kMinF0 = 20.0f;
  static constexpr float kMaxF0RateFraction = 0.45f;

  VoiceEngineTailNode(ComputeBackend* context, int firstSize, int secondSize, int mode, int count);

  std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const override;
  // Clears the work list and the decoding state (phase, held f0, counters).
  void reset() override;
  // A tail node has no children.
  bool bindChildren() override;

  // Decodes `frames` into the work list (P + 2 values per frame, the input's
  // end-of-stream mark) and the validity flags; answers the work list.
  TensorList& decode(const TensorList& frames, float framePeriod, float sampleRate);

  // One flag per frame of the last decode: 1 = valid.
  const std::vector<std::uint8_t>& validFrames() const { return valid_; }
  // Position of f0 in a decoded frame (P - 1).
  int f0Index() const { return count_ - 1; }
  int decodedWidth() const { return count_ + 2; }

  int firstSize() const { return firstSize_; }
  int secondSize() const { return secondSize_; }
  int mode() const { return mode_; }
  int count() const { return count_; }

  std::int64_t invalidF0Frames() const { return invalidF0Frames_; }
  std::int64_t wrongSizeFrames() const { return wrongSizeFrames_; }
  double phase() const { return phase_; }

 private:
  int firstSize_;
  int secondSize_;
  int mode_;
  int count_;
  TensorList work_;
  std::vector<std::uint8_t> valid_;
  double phase_ = 0.0;
  float heldF0_ = kInitialF0;
  std::int64_t invalidF0Frames_ = 0;
  std::int64_t wrongSizeFrames_ = 0;
};

// Factory: 4 bytes (two non-zero 16-bit sizes, low half first; mode 0,
// count 72) or 12 bytes (the sizes, mode 0 or 1, count 1 ... 4096).
std::unique_ptr<GraphNode> makeVoiceEngineTailNode(ComputeBackend* context, const std::uint32_t* words, int length,
                                                   std::vector<std::uint8_t> blob);

}  // namespace morvanta
