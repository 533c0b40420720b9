#pragma once

// The audio thread's part of the voice processor
// ----------------------------------------------
// The audio thread does no synthesis: per block it scales the chosen input
// channel by the smoothed pre-gain and pushes it into the input queue, wakes
// the engine worker, and fills the output with samples the worker produced
// earlier. The delay from input to output is fixed when the chain starts:
// the input queue is primed with a pre-roll of zeros, and after an underrun
// (the worker was late) the missing count is remembered as debt and dropped
// from the output queue later, so the delay returns to its prepared value.
//
// Real-time rules: process() never allocates, never blocks on a lock and
// never sleeps in realtime processing. The queue lock is only tried: when the
// message thread holds it (it drains and primes the queues while no worker
// runs), the block is silent and counts as an underrun. The worker is never
// touched here; only the running flag and the wake-up semaphore are.
// Non-realtime processing (offline rendering) waits for the worker, up to
// 500 ms per sample, and clears what it could not fill.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

#include "processor/SampleFifo.h"
#include "processor/WakeSemaphore.h"

namespace morvanta {

// The pre-roll in samples for rate `rate` and block size `blockSize`:
// 5 ms plus one block with realtime latency on, 50 ms more with it off, and
// 55 ms in non-realtime processing. Conversions truncate.
int preRollSamples(double rate, int blockSize, bool useRealtimeLatency, bool nonRealtime);

// Sample rates and block sizes a chain can run at.
bool isUsableDeviceSetup(double rate, int blockSize);

struct BlockOptions {
  int inputChannel = 0;      // the settings' input channel (for stereo input)
  float gainDb = 0.0f;       // the pre-gain's target in dB
  bool nonRealtime = false;  // the framework's non-realtime flag
};

class AudioBlockPath {
 public:
  static constexpr int kFillHistorySize = 50;
  static constexpr int kFillHistoryStart = 10000;
  static constexpr int kNonRealtimeTries = 500;

  AudioBlockPath();
  AudioBlockPath(const AudioBlockPath&) = delete;
  AudioBlockPath& operator=(const AudioBlockPath&) = delete;

  // Message thread, while no worker runs. Makes both queues hold at least
  // `capacity` samples (reallocating only when they are smaller), drains
  // them, clears the debt, primes the input queue with `preRoll` zeros and
  // sets the smoothed gain to its target. `resetFillHistory` refills the fill
  // history with its start value (a device start does, a chain rebuild not).
  void restart(std::size_t capacity, int preRoll, float gainDb, bool resetFillHistory);

  // Whether a chain runs: without one every block is silent and nothing is
  // queued. Set by the owner after restart() and the worker's start, cleared
  // before the worker is stopped.
  void setRunning(bool running) { running_.store(running, std::memory_order_release); }
  bool running() const { return running_.load(std::memory_order_acquire); }

  // Audio thread: one block. `numInputChannels` of the buffer's channels hold
  // input (0: silent input); all channels receive the output.
  void process(juce::AudioBuffer<float>& buffer, int numInputChannels, const BlockOptions& options);

  // The worker's ends (valid while it runs; restart() may replace them).
  SampleFifo& inputQueue() { return *input_; }
  SampleFifo& outputQueue() { return *output_; }
  WakeSemaphore& wakeUp() { return wakeUp_; }

  // Readings, from any thread.
  int underrunDebt() const { return underrunDebt_.load(std::memory_order_relaxed); }
  float inputMeter() const { return inputMeter_.load(std::memory_order_relaxed); }
  float smoothedGain() const { return smoothedGain_.load(std::memory_order_relaxed); }
  int minimumFill() const;
  long underruns() const { return underruns_.load(std::memory_order_relaxed); }
  long droppedInput() const { return droppedInput_.load(std::memory_order_relaxed); }
  double lastUnderrunMs() const { return lastUnderrunMs_.load(std::memory_order_relaxed); }

 private:
  void fillOutput(float* out, int n, bool nonRealtime, bool& locked);
  void noteUnderrun();

  juce::SpinLock queueLock_;
  std::unique_ptr<SampleFifo> input_;
  std::unique_ptr<SampleFifo> output_;
  WakeSemaphore wakeUp_;
  std::atomic<bool> running_{false};
  std::array<std::atomic<int>, kFillHistorySize> fillHistory_;
  int fillHistoryIndex_ = 0;  // audio thread only
  std::atomic<int> underrunDebt_{0};
  std::atomic<float> inputMeter_{0.0f};
  std::atomic<float> smoothedGain_{1.0f};
  std::atomic<long> underruns_{0};
  std::atomic<long> droppedInput_{0};
  std::atomic<double> lastUnderrunMs_{0.0};
};

}  // namespace morvanta
