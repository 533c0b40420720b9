#include "engine/voice/FrameInterpolator.h"

#include <algorithm>

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"
#include "engine/voice/FloatFrameInterpolator.h"
#include "engine/voice/TensorData.h"

namespace morvanta {

FrameInterpolator::FrameInterpolator(ComputeBackend* backend, int factor) : backend_(backend), factor_(factor) {
  ENGINE_CHECK(factor >= 1, "an interpolation factor below 1");
  ENGINE_CHECK(backend != nullptr, "an interpolator without a back end");
}

FrameInterpolator::~FrameInterpolator() = default;

void FrameInterpolator::reset() {
  framesSeen_ = 0;
  frameWidth_ = -1;
  done_ = false;
}

void FrameInterpolator::process(TensorList& output, const TensorList& input) {
  ENGINE_CHECK(!done_, "frames pushed into an interpolator after the end of the stream");
  done_ = input.endOfStream;
  const bool fresh = framesSeen_ == 0;
  const int n = static_cast<int>(input.size());
  if (fresh && n == 0) {
    clearTensorList(output);
    output.endOfStream = done_;
    return;
  }
  const int head = factor_ / 2;
  const int tail = factor_ - head;
  int count = fresh ? factor_ * (n - 1) + head : factor_ * n;
  if (done_) count += tail;
  if (fresh) {
    frameWidth_ = input[0].size();
    if (!previous_ || previous_->size() != frameWidth_) previous_ = backend_->createVector(frameWidth_, false);
  }
  resizeTensorList(output, backend_, count, frameWidth_);
  output.endOfStream = done_;

  const std::size_t width = static_cast<std::size_t>(frameWidth_);
  float* previous = tensorValues(*previous_);
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const VectorTensor& frame = input[static_cast<std::size_t>(i)];
    ENGINE_CHECK(frame.size() == frameWidth_, "an interpolated frame of another width");
    const float* current = tensorValues(frame);
    if (framesSeen_ > 0) {
      for (int j = 0; j < factor_; ++j, ++m) {
        interpolateFrame(tensorValues(output[static_cast<std::size_t>(m)]), previous, current, frameWidth_,
                         interpolationWeight(j, factor_));
      }
      std::copy_n(current, width, previous);
    } else {
      std::copy_n(current, width, previous);
      for (int j = 0; j < head; ++j, ++m)
        std::copy_n(current, width, tensorValues(output[static_cast<std::size_t>(m)]));
    }
    ++framesSeen_;
  }
  if (done_) {
    for (int j = 0; j < tail; ++j, ++m) std::copy_n(previous, width, tensorValues(output[static_cast<std::size_t>(m)]));
  }
  ENGINE_CHECK(m == count, "interpolator output count mismatch");
}

}  // namespace morvanta
