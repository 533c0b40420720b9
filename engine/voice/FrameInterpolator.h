#pragma once

// Frame-rate interpolation
// ------------------------
// FrameInterpolator and FloatFrameInterpolator raise the rate of a stream of
// frames by an integer factor with linear interpolation. Each input frame is
// centred on its group of `factor` output frames: the first input frame is
// held for the first half-group and the last one for the final half-group,
// so N input frames always give factor x N output frames, however the
// stream is cut into calls. Output j of the group between a previous frame
// P and the current frame C is (C - P) t + P with t = (j + h) / factor,
// h = 1/2 for an even factor and 0 for an odd one.

#include <cstdint>
#include <memory>

#include "engine/modules/TensorList.h"

namespace morvanta {

class ComputeBackend;

// For streams of tensors (a layer's frames).
class FrameInterpolator {
 public:
  // `factor` below 1 ends the process. The back end (not owned) makes the
  // copy of the previous frame.
  FrameInterpolator(ComputeBackend* backend, int factor);
  FrameInterpolator(const FrameInterpolator&) = delete;
  FrameInterpolator& operator=(const FrameInterpolator&) = delete;
  ~FrameInterpolator();

  // Ready for a new stream; the frame width is learnt again from its first
  // frame.
  void reset();
  // Consumes `input` and makes `output` hold this call's output frames, with
  // the input's end-of-stream mark. A call after the end of the stream, or a
  // frame whose size differs from the stream's first, ends the process.
  void process(TensorList& output, const TensorList& input);

  int factor() const { return factor_; }
  int frameWidth() const { return frameWidth_; }
  std::uint64_t framesSeen() const { return framesSeen_; }
  bool done() const { return done_; }

 private:
  ComputeBackend* backend_;
  std::unique_ptr<VectorTensor> previous_;
  std::uint64_t framesSeen_ = 0;
  int factor_;
  int frameWidth_ = -1;
  bool done_ = false;
};

}  // namespace morvanta
