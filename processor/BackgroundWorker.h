#pragma once

// The engine worker
// -----------------
// The thread "Engine" that runs one processing chain: it takes the gained
// input from the audio path's input queue in cycles, filters it (60 Hz
// high-pass), converts it to the engine's 48000 Hz, levels it, runs the
// voice stage (the synthesis stream and an engine host), undoes the
// levelling, gates, converts back to the host rate and pushes the result
// into the output queue. While no enabled source and no generated voice is
// selected, or while the host bypasses the processor, it passes the input
// through a delay of exactly the chain's latency instead, so output stays
// aligned when processing resumes.
//
// A chain is built whole (stages, priming, latency) before the worker
// starts and is never changed; a new set-up builds a new worker. Stopping
// signals the thread and waits without a limit: a long engine step is waited
// for, never cancelled. When real-time scheduling is refused the worker runs
// at the highest normal priority and says so once.

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "processor/ChainDsp.h"
#include "runtime/RateConverter.h"

namespace morvanta {

class AudioBlockPath;
class TimbreExchange;

// The engine part of a chain, at 48000 Hz: samples in, whatever the engine
// produced appended to `output` (possibly nothing yet).
class VoiceChainStage {
 public:
  virtual ~VoiceChainStage() = default;
  virtual void process(const float* samples, int count, std::vector<float>& output) = 0;
  // Called once by the worker that runs the stage, so the stage's pitch
  // callback can reach BackgroundWorker::notePitchFrame.
  virtual void attachWorker(class BackgroundWorker& worker) { (void)worker; }
};

// Feeds `stage` blocks of 16 zeros until it outputs something, at most two
// seconds' worth at 48000 Hz. Answers whether it did; `count` is the number
// of zeros fed and `firstOutput` the size of the (discarded) first output.
bool primeVoiceStage(VoiceChainStage& stage, int& count, int& firstOutput);

// The values of the processor that the worker reads each cycle (written on
// other threads) and the readings it writes back.
struct WorkerSignals {
  std::atomic<bool> processing{false};  // an enabled source or the generated voice is selected
  std::atomic<bool> bypassed{false};
  std::atomic<double> pitchShift{0.0};  // semitones
  std::atomic<double> processingLoad{0.0};
  std::atomic<double> inputVoicing{0.0};
  std::atomic<double> inputNote{60.0};
  // The timbre that conditions the voice stage; set once before any worker runs.
  const TimbreExchange* timbre = nullptr;
};

struct ChainStages {
  std::unique_ptr<VoiceChainStage> voice;
  std::unique_ptr<RateConverter> inStage;   // host rate -> 48000
  std::unique_ptr<RateConverter> outStage;  // 48000 -> host rate
  double hostRate = 48000.0;
  int cycleSize = 16;
  // Offline chains take exactly one cycle at a time (never what else is
  // queued), so the voice stage sees the same blocks on every run.
  bool fixedCycles = false;
};

// How the worker thread is started; tests replace it to refuse real-time
// scheduling.
struct WorkerThreadStarts {
  bool (*startRealtime)(juce::Thread& thread);
};
WorkerThreadStarts& workerThreadStarts();

class BackgroundWorker final : public juce::Thread {
 public:
  static constexpr int kChunkSize = 64;
  static constexpr int kMaxCycle = 4096;
  static constexpr int kPrimingBlock = 16;
  static constexpr int kPrimingCap = 2 * 48000;  // two seconds of zeros at 48000 Hz

  BackgroundWorker(AudioBlockPath& path, WorkerSignals& signals, ChainStages stages);
  ~BackgroundWorker() override;

  // Measures the voice stage's delay by feeding it zeros until it answers,
  // at most two seconds' worth; drops that first output. False when the
  // engine produced nothing in that time (the chain cannot run).
  bool primeEngine();
  int latency() const { return latency_; }
  // The part of latency() that the two rate converters make, at the host
  // rate; the rest is the engine's own delay.
  int converterLatency() const;
  int primingCount() const { return primingCount_; }
  int droppedFirstOutput() const { return droppedFirstOutput_; }

  // Starts the thread (real-time when allowed); false when it did not start.
  bool start();
  // Asks the thread to stop and waits until it has.
  void stop();

  // The thread body, also callable step by step from one thread (offline
  // runs): prepare() allocates and primes the rate stages, runCycle() takes
  // whatever input is queued (up to one cycle's worth without waiting when
  // `wait` is false) and processes it, answering the count taken.
  void prepare();
  int runCycle(bool wait);

  // The voice stage's pitch callback, for one analysed frame: shifts the
  // pitch by the document's pitch shift, moves the input averages and, for a
  // voiced frame, the level estimate. A frame without a usable pitch is left
  // as it is.
  void notePitchFrame(float& value, bool& logarithmic, bool voiced);

  // The timbre the voice stage is conditioned with (null: the neutral voice).
  const TimbreExchange* timbre() const { return signals_.timbre; }

 private:
  void run() override;
  void passThrough(const float* samples, int n);
  void processVoice(float* samples, int n);
  void pushOutput(float sample);

  AudioBlockPath& path_;
  WorkerSignals& signals_;
  ChainStages stages_;
  std::array<juce::dsp::IIR::Filter<float>, 3> highPass_;
  ChainLevelling levelling_;
  int latency_ = 0;
  int primingCount_ = 0;
  int droppedFirstOutput_ = 0;
  double cycleTime_ = 1.0;
  double busyTime_ = 1.0;

  std::vector<float> input_;
  std::vector<float> rate48_;
  std::vector<float> engineOut_;
  std::vector<float> delayLine_;
  std::size_t delayPosition_ = 0;
  bool delayUsed_ = false;
  bool prepared_ = false;
};

}  // namespace morvanta
