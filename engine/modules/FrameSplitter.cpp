/*
 * Buffers incoming samples and cuts them into frames as soon as enough have arrived. Each step
 * call drops what the previous call finished with, adds lead zeros if it is the stream's first,
 * appends the block, adds tail zeros at the end of the stream and then cuts the complete frames.
 * pendingSkip_ carries the number of samples to drop from one call to the next. reset opens a new
 * stream; without it neither padding is inserted again.
 */
#include "engine/modules/FrameSplitter.h"

#include <algorithm>

#include "engine/modules/Limits.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

FrameSplitter::FrameSplitter(ComputeBackend* context, int frameLength, int hop, int dilation, int leadOption,
                             int tailMode, bool noPadding)
    : GraphNode(context),
      frameLength_(frameLength),
      dilation_(dilation),
      leadOption_(leadOption),
      tailMode_(tailMode),
      hop_(hop),
      noPadding_(noPadding) {
  ENGINE_CHECK(isValid(frameLength, hop, dilation, leadOption, tailMode), "invalid frame splitter configuration");
}

bool FrameSplitter::isValid(int frameLength, int hop, int dilation, int leadOption, int tailMode) {
  if (frameLength < 1 || dilation < 1 || hop < 1) return false;
  // The reach of one frame in samples: 3 samples with dilation 2 span 5. It is computed in long
  // long so that large arguments cannot overflow before the limit is tested.
  const long long span = static_cast<long long>(frameLength - 1) * dilation + 1;
  // With hop at most span, the samples that a step's frames use up never exceed what is buffered,
  // so the drop in the next step is exact.
  if (span > limits::kMaxFramingPadding * 2LL || hop > span) return false;
  return leadOption >= 0 && leadOption <= limits::kMaxFramingPadding && tailMode <= limits::kMaxFramingPadding;
}

std::unique_ptr<FrameSplitter> FrameSplitter::create(ComputeBackend* context, int frameLength, int hop, int dilation,
                                                     int leadOption, int tailMode, bool noPadding) {
  if (!isValid(frameLength, hop, dilation, leadOption, tailMode)) return nullptr;
  return std::make_unique<FrameSplitter>(context, frameLength, hop, dilation, leadOption, tailMode, noPadding);
}

std::unique_ptr<GraphNode> FrameSplitter::clone(ParameterStore* targetStore) const {
  return finishClone(
      std::make_unique<FrameSplitter>(context(), frameLength_, hop_, dilation_, leadOption_, tailMode_, noPadding_),
      targetStore);
}

void FrameSplitter::reset() {
  resetChildren();
  samples_.clear();
  head_ = 0;
  received_ = 0;
  leadPadding_ = 0;
  tailPadding_ = 0;
  pendingSkip_ = 0;
  started_ = false;
  ended_ = false;
}

void FrameSplitter::dropFront(std::size_t count) {
  head_ += std::min(count, buffered());
  // With nothing left to keep, going back to index 0 spares append a later shift.
  if (head_ == samples_.size()) {
    samples_.clear();
    head_ = 0;
  }
}

void FrameSplitter::append(const float* data, std::size_t count) {
  if (count == 0) return;
  if (samples_.size() + count > samples_.capacity() && head_ > 0) {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  if (data != nullptr)
    samples_.insert(samples_.end(), data, data + count);
  else
    samples_.resize(samples_.size() + count, 0.0f);
}

void FrameSplitter::appendZeros(std::size_t count) { append(nullptr, count); }

long long FrameSplitter::computeTailPadding() const {
  const long long total = received_ + leadPadding_;
  // A stream with neither samples nor lead padding gets no tail, even under a fixed tailMode.
  if (total <= 0) return 0;
  if (tailMode_ >= 0) return tailMode_;
  if (tailMode_ != kPadToWholeHops && tailMode_ != kPadToLastSample) return 0;
  const long long hop = hop_;
  const long long span = this->span();
  // q is the wanted number of frames, raised to 1 below. With span 4, hop 2 and total 5, whole
  // hops gives q = 3 and 3 zeros, while reaching the last sample gives q = 2 and 1 zero.
  const long long q = tailMode_ == kPadToWholeHops ? (total + hop - 1) / hop : (total + 2 * hop - span - 1) / hop;
  const long long k = q < 2 ? 0 : q - 1;
  return span + k * hop - total;
}

void FrameSplitter::step(std::vector<float>& frames, const float* data, int count, bool endOfStream) {
  ENGINE_CHECK(count >= 0 && (data != nullptr || count == 0), "frame splitter got a bad sample block");
  received_ += count;
  // Must happen before the new samples are counted, or the frames already delivered would be cut
  // again.
  if (pendingSkip_ > 0) {
    dropFront(static_cast<std::size_t>(pendingSkip_));
    pendingSkip_ = 0;
  }
  if (!started_) {
    // Once per stream, however many empty blocks open it.
    started_ = true;
    leadPadding_ = leadOption_;
    if (leadOption_ > 0 && !noPadding_) appendZeros(static_cast<std::size_t>(leadOption_));
  }
  append(data, static_cast<std::size_t>(count));
  if (endOfStream && !ended_) {
    ended_ = true;
    // received_ already includes this block, which matters because the padding depends on the full
    // stream length.
    tailPadding_ = computeTailPadding();
    if (tailPadding_ > 0 && !noPadding_) appendZeros(static_cast<std::size_t>(tailPadding_));
  }

  const long long available = static_cast<long long>(buffered());
  // With 10 samples, span 4 and hop 3, n is 3 and the frames start at 0, 3 and 6. pendingSkip_
  // ends at 9, so the next call keeps 1 sample.
  const long long n = (available + hop_ - span()) / hop_;
  if (n <= 0) return;
  // Taken only after the appends, since they may move the storage.
  const float* base = samples_.data() + head_;
  frames.reserve(frames.size() + static_cast<std::size_t>(n) * static_cast<std::size_t>(frameLength_));
  for (long long f = 0; f < n; ++f) {
    const float* start = base + pendingSkip_;
    if (dilation_ == 1)
      frames.insert(frames.end(), start, start + frameLength_);
    else
      for (int i = 0; i < frameLength_; ++i) frames.push_back(start[static_cast<std::size_t>(i) * dilation_]);
    pendingSkip_ += hop_;
  }
}

}  // namespace morvanta
