/*
 * Decouples the audio callback from the engine with two sample queues. For a running chain,
 * process() scales one input channel by the smoothed gain into the input queue, wakes the worker
 * and lets fillOutput() play what the output queue already holds. restart() drains both queues and
 * primes the input side, with queueLock_ keeping it and process() apart. In realtime the delay
 * stays fixed because samples replaced by silence are recorded as debt and dropped when they
 * arrive late.
 */
#include "processor/AudioBlockPath.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace morvanta {

// At 48000 Hz with blocks of 512, realtime latency gives 512 + 240 = 752 samples, and turning it
// off gives 2400 + 752 = 3152. Non-realtime gives 2640 whatever the block size.
int preRollSamples(double rate, int blockSize, bool useRealtimeLatency, bool nonRealtime) {
  if (nonRealtime) return static_cast<int>(0.005 * rate + 0.05 * rate);
  const int realtime = static_cast<int>(blockSize + 0.005 * rate);
  if (useRealtimeLatency) return realtime;
  return static_cast<int>(0.05 * rate + realtime);
}

bool isUsableDeviceSetup(double rate, int blockSize) {
  return std::isfinite(rate) && rate >= 8000.0 && rate <= 384000.0 && blockSize >= 1 && blockSize <= 8192;
}

AudioBlockPath::AudioBlockPath()
    : input_(std::make_unique<SampleFifo>(1 << 16)), output_(std::make_unique<SampleFifo>(1 << 16)) {
  for (auto& entry : fillHistory_) entry.store(kFillHistoryStart, std::memory_order_relaxed);
}

void AudioBlockPath::restart(std::size_t capacity, int preRoll, float gainDb, bool resetFillHistory) {
  // Queues are made outside the lock; the audio thread only tries the lock,
  // so it plays silence for the few blocks this may take.
  std::unique_ptr<SampleFifo> newInput;
  std::unique_ptr<SampleFifo> newOutput;
  // Leaves room for the whole pre-roll plus one sample, since the priming loop below does not
  // check whether push() succeeded.
  capacity = std::max(capacity, static_cast<std::size_t>(preRoll) + 1);
  if (input_->capacity() < capacity) newInput = std::make_unique<SampleFifo>(capacity);
  if (output_->capacity() < capacity) newOutput = std::make_unique<SampleFifo>(capacity);
  {
    // Swapping, draining and priming form one step under the lock, so a block never pairs a fresh
    // input queue with stale output.
    const juce::SpinLock::ScopedLockType lock(queueLock_);
    if (newInput != nullptr) std::swap(input_, newInput);
    if (newOutput != nullptr) std::swap(output_, newOutput);
    input_->drain();
    output_->drain();
    if (resetFillHistory)
      for (auto& entry : fillHistory_) entry.store(kFillHistoryStart, std::memory_order_relaxed);
    underrunDebt_.store(0, std::memory_order_relaxed);
    // These zeros leave the queue ahead of the first real sample, which is what sets the chain's
    // delay.
    for (int i = 0; i < preRoll; ++i) input_->push(0.0f);
    // Starts at the target so a new chain does not fade in: 20 dB gives 10, 0 dB gives 1.
    smoothedGain_.store(std::pow(10.0f, gainDb / 20.0f), std::memory_order_relaxed);
    wakeUp_.clear();
  }
  // The old queues go here, on the message thread.
}

// The answer never exceeds kFillHistoryStart, because the search begins there. Entries not yet
// overwritten since a reset hold that same value and so do not lower the result.
int AudioBlockPath::minimumFill() const {
  int least = kFillHistoryStart;
  for (const auto& entry : fillHistory_) least = std::min(least, entry.load(std::memory_order_relaxed));
  return least;
}

// Called at most once per block, so the count is of affected blocks and not of missing samples.
void AudioBlockPath::noteUnderrun() {
  underruns_.fetch_add(1, std::memory_order_relaxed);
  lastUnderrunMs_.store(juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
}

// Works in place: the input is read from channel k and the output is written to channel 0, which
// may be the same one. All input must therefore be queued before fillOutput() runs.
void AudioBlockPath::process(juce::AudioBuffer<float>& buffer, int numInputChannels, const BlockOptions& options) {
  const juce::ScopedNoDenormals noDenormals;
  const int n = buffer.getNumSamples();
  const int nOut = buffer.getNumChannels();
  const int nIn = std::clamp(numInputChannels, 0, nOut);
  for (int channel = nIn; channel < nOut; ++channel) buffer.clear(channel, 0, n);
  if (nOut == 0 || n == 0) return;
  if (!running()) {
    buffer.clear();
    return;
  }

  // The input: the chosen channel, or silence without input channels. A
  // non-finite sample becomes 0 so it cannot poison the meter or the chain.
  const int k = std::max(0, std::min(nIn - 1, options.inputChannel));
  float* samples = buffer.getWritePointer(k);
  if (nIn == 0) buffer.clear(k, 0, n);
  float peak = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(samples[i])) samples[i] = 0.0f;
    peak = std::max(peak, std::abs(samples[i]));
  }
  float gain = smoothedGain_.load(std::memory_order_relaxed);
  // The held peak falls by 1% per block, not per sample: 1.0 followed by silence reads 0.99, then
  // about 0.98. Smaller blocks make it fall faster in time.
  inputMeter_.store(std::max(peak * gain, 0.99f * inputMeter_.load(std::memory_order_relaxed)),
                    std::memory_order_relaxed);

  // Taken before this block removes anything, and capped so that the size fits an int.
  const int fill = static_cast<int>(std::min<std::size_t>(output_->size(), 1 << 30));
  fillHistory_[static_cast<std::size_t>(fillHistoryIndex_)].store(fill, std::memory_order_relaxed);
  fillHistoryIndex_ = (fillHistoryIndex_ + 1) % kFillHistorySize;

  if (!queueLock_.tryEnter()) {
    // The message thread is draining and priming the queues.
    buffer.clear();
    // No debt is added here: this block queues no input and takes no output, so the two sides stay
    // aligned.
    noteUnderrun();
    return;
  }
  if (!running()) {  // stopped while this block began: the queues are being reset
    queueLock_.exit();
    buffer.clear();
    return;
  }
  bool locked = true;
  const float target = std::pow(10.0f, options.gainDb / 20.0f);
  long dropped = 0;
  for (int i = 0; i < n; ++i) {
    // Closes 0.2% of the remaining distance per sample, so a gain change is about 63% done after
    // 500 samples and makes no click.
    gain = 0.002f * target + 0.998f * gain;
    if (!input_->push(gain * samples[i])) ++dropped;
  }
  smoothedGain_.store(gain, std::memory_order_relaxed);
  if (dropped > 0) droppedInput_.fetch_add(dropped, std::memory_order_relaxed);
  wakeUp_.post();

  float* out = buffer.getWritePointer(0);
  fillOutput(out, n, options.nonRealtime, locked);
  // fillOutput() may come back without the lock, and releasing a lock that restart() now holds
  // would let both sides into the queues.
  if (locked) queueLock_.exit();
  for (int channel = 1; channel < nOut; ++channel) buffer.copyFrom(channel, 0, out, n);
}

void AudioBlockPath::fillOutput(float* out, int n, bool nonRealtime, bool& locked) {
  int j = 0;
  if (!nonRealtime) {
    // Late samples are dropped before any are played. If 100 of 128 are ready, 28 zeros go out and
    // the debt becomes 28; with 156 ready at the next block, 28 are dropped and 128 played.
    int debt = underrunDebt_.load(std::memory_order_relaxed);
    while (debt > 0 && output_->dropOne()) --debt;
    float sample = 0.0f;
    while (j < n && output_->pop(sample)) out[j++] = sample;
    if (j < n) {
      noteUnderrun();
      debt += n - j;
    }
    underrunDebt_.store(debt, std::memory_order_relaxed);
  } else {
    // Offline: wait for the worker, letting go of the lock while sleeping.
    int tries = 0;
    float sample = 0.0f;
    while (j < n) {
      if (output_->pop(sample)) {
        out[j++] = sample;
        // The limit counts sleeps since the last sample that arrived, not sleeps in the whole
        // block.
        tries = 0;
        continue;
      }
      if (++tries > kNonRealtimeTries) break;
      // Holding the lock while asleep would keep restart() spinning on it.
      queueLock_.exit();
      locked = false;
      const timespec pause{0, 1000000L};
      nanosleep(&pause, nullptr);
      // restart() has the lock, so the rest of the block stays silent and `locked` stays false for
      // the caller.
      if (!queueLock_.tryEnter()) break;
      locked = true;
    }
    if (j < n) noteUnderrun();
  }
  std::fill(out + j, out + n, 0.0f);
}

}  // namespace morvanta
