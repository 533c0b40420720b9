#include "runtime/ResamplingSource.h"

#include <algorithm>
#include <cmath>

#include "runtime/RateConverter.h"
#include "runtime/Resampler.h"

namespace morvanta {

namespace {

// Larger blocks than this are not a real device or import set-up.
constexpr double kMaxInnerBlock = 1 << 24;

}  // namespace

// Converted samples wait here until a caller asks for them. The queue is a
// vector read from `head`; the read part is dropped when it is half of it.
struct ResamplingSource::Channel {
  std::unique_ptr<RateConverter> converter;
  std::vector<float> fifo;
  std::size_t head = 0;

  std::size_t available() const { return fifo.size() - head; }

  void append(const double* samples, int count) {
    for (int i = 0; i < count; ++i) fifo.push_back(static_cast<float>(samples[i]));
  }

  // Moves `count` samples to `destination`, or drops them when it is null.
  void take(float* destination, int count) {
    if (destination != nullptr) std::copy_n(fifo.data() + head, count, destination);
    head += static_cast<std::size_t>(count);
    if (head * 2 >= fifo.size()) {
      fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
  }

  void clear() {
    fifo.clear();
    head = 0;
  }
};

ResamplingSource::ResamplingSource(juce::AudioSource* inner, bool ownsInner, double sourceRate, double targetRate,
                                   int channelCount)
    : ratio_(sourceRate / targetRate),
      sourceRate_(sourceRate),
      targetRate_(targetRate),
      channelCount_(std::max(0, channelCount)),
      inner_(inner, ownsInner) {}

ResamplingSource::~ResamplingSource() = default;

int ResamplingSource::converterInputLength() const {
  return ready() ? static_cast<int>(channels_.front().converter->input.size()) : 0;
}

void ResamplingSource::prepareToPlay(int samplesPerBlockExpected, double /*sampleRate*/) {
  std::vector<Channel> previous;
  previous.swap(channels_);
  innerBlockSize_ = 0;
  const double innerBlock = std::round(ratio_ * std::max(1, samplesPerBlockExpected));
  if (inner_ == nullptr || channelCount_ == 0 || !resamplingSupported(1, sourceRate_, targetRate_) ||
      !(innerBlock <= kMaxInnerBlock)) {
    return;  // silence from now on
  }

  innerBlockSize_ = static_cast<int>(innerBlock);
  inner_->prepareToPlay(innerBlockSize_, sourceRate_);
  const int maxInput = innerBlockSize_ + 64;
  workBuffer_.setSize(channelCount_, maxInput, false, true, true);

  std::vector<Channel> made(static_cast<std::size_t>(channelCount_));
  for (std::size_t c = 0; c < made.size(); ++c) {
    makeResampler(made[c].converter, maxInput, 0, sourceRate_, targetRate_);
    if (made[c].converter == nullptr) return;
    // Queued samples survive a new preparation; only releaseResources drops them.
    if (c < previous.size()) {
      made[c].fifo = std::move(previous[c].fifo);
      made[c].head = previous[c].head;
    }
  }
  channels_ = std::move(made);
}

void ResamplingSource::releaseResources() {
  for (auto& channel : channels_) channel.clear();
  if (inner_ != nullptr) inner_->releaseResources();
}

void ResamplingSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& info) {
  if (!ready()) {
    info.clearActiveBufferRegion();
    return;
  }
  if (sourceRate_ == targetRate_) {
    inner_->getNextAudioBlock(info);
    return;
  }

  const int n = info.numSamples;
  if (n <= 0) return;
  const int maxRead = workBuffer_.getNumSamples();
  while (channels_.front().available() < static_cast<std::size_t>(n)) {
    const double missing = static_cast<double>(n) - static_cast<double>(channels_.front().available());
    const int k = static_cast<int>(std::min(missing * ratio_ + 64.0, static_cast<double>(maxRead)));
    inner_->getNextAudioBlock(juce::AudioSourceChannelInfo(&workBuffer_, 0, k));
    for (int c = 0; c < channelCount_; ++c) {
      Channel& channel = channels_[static_cast<std::size_t>(c)];
      const float* read = workBuffer_.getReadPointer(c);
      std::copy_n(read, k, channel.converter->input.data());
      channel.append(channel.converter->output(), channel.converter->process(k));
    }
  }

  // Channels the buffer lacks are dropped in step, so their queues stay short;
  // buffer channels beyond ours are silent.
  const int delivered = std::min(info.buffer->getNumChannels(), channelCount_);
  for (int c = 0; c < channelCount_; ++c)
    channels_[static_cast<std::size_t>(c)].take(
        c < delivered ? info.buffer->getWritePointer(c, info.startSample) : nullptr, n);
  for (int c = delivered; c < info.buffer->getNumChannels(); ++c) info.buffer->clear(c, info.startSample, n);
}

}  // namespace morvanta
