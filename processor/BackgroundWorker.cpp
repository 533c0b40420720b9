/*
 * Moves samples from the input queue to the output queue in cycles, either through the engine or
 * through a plain delay of the chain's latency. The calls go in order: construct, primeEngine() to
 * measure the engine's delay, then start(), whose thread runs prepare() and repeats runCycle()
 * until told to exit. prepare() sizes the delay line from the latency, so priming has to come
 * first. Selections made on other threads and the readings sent back pass through the atomics in
 * WorkerSignals.
 */
#include "processor/BackgroundWorker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "processor/AudioBlockPath.h"

namespace morvanta {
namespace {

bool startRealtimeThread(juce::Thread& thread) {
  return thread.startRealtimeThread(juce::Thread::RealtimeOptions{});
}

// A steady clock keeps differences from going negative when the system time is changed; only
// differences are used.
double secondsNow() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

}  // namespace

// The block that brings the first output is included in `count`: a stage that first answers on its
// third call gives 48. The cap allows 6000 calls.
bool primeVoiceStage(VoiceChainStage& stage, int& count, int& firstOutput) {
  constexpr int block = BackgroundWorker::kPrimingBlock;
  const std::array<float, block> zeros{};
  std::vector<float> output;
  count = 0;
  firstOutput = 0;
  while (output.empty() && count < BackgroundWorker::kPrimingCap) {
    stage.process(zeros.data(), block, output);
    count += block;
  }
  firstOutput = static_cast<int>(output.size());
  return !output.empty();
}

WorkerThreadStarts& workerThreadStarts() {
  // One shared object returned by reference, so a replaced function pointer takes effect at the
  // next start().
  static WorkerThreadStarts starts{&startRealtimeThread};
  return starts;
}

BackgroundWorker::BackgroundWorker(AudioBlockPath& path, WorkerSignals& signals, ChainStages stages)
    : juce::Thread("Engine"), path_(path), signals_(signals), stages_(std::move(stages)) {
  const auto sections = inputHighPassSections(stages_.hostRate);
  for (std::size_t i = 0; i < highPass_.size(); ++i) {
    const auto& c = sections[i];
    // The section lists b0, b1, b2, a1, a2; the 1.0 is a0, which the constructor expects in fourth
    // place.
    highPass_[i].coefficients = new juce::dsp::IIR::Coefficients<float>(c[0], c[1], c[2], 1.0f, c[3], c[4]);
    highPass_[i].reset();
  }
  if (stages_.voice != nullptr) stages_.voice->attachWorker(*this);
  // runCycle() fills input_, which holds kMaxCycle samples, up to this count, so it must not be
  // larger. A cycle of 0 would never wait for input.
  stages_.cycleSize = std::clamp(stages_.cycleSize, 1, kMaxCycle);
  // Covers the converters only, until primeEngine() adds the engine's share.
  latency_ = converterLatency();
}

// The thread uses the members, so it has to end before they are destroyed.
BackgroundWorker::~BackgroundWorker() { stop(); }

int BackgroundWorker::converterLatency() const {
  return chainLatency(stages_.inStage->latency(), stages_.outStage->latency(), 0, 0, stages_.hostRate);
}

// On failure latency_ keeps its earlier value, while primingCount_ tells how many zeros were fed.
bool BackgroundWorker::primeEngine() {
  primingCount_ = 0;
  droppedFirstOutput_ = 0;
  if (stages_.voice == nullptr || !primeVoiceStage(*stages_.voice, primingCount_, droppedFirstOutput_)) return false;
  latency_ = chainLatency(stages_.inStage->latency(), stages_.outStage->latency(), primingCount_, droppedFirstOutput_,
                          stages_.hostRate);
  return true;
}

bool BackgroundWorker::start() {
  if (isThreadRunning()) return true;
  if (workerThreadStarts().startRealtime(*this)) return true;
  static std::atomic<bool> said{false};
  // The flag is shared by all workers, so the message appears once per process.
  if (!said.exchange(true))
    std::fprintf(stderr, "Engine thread: real-time scheduling refused; running at normal priority\n");
  return startThread(juce::Thread::Priority::highest);
}

void BackgroundWorker::stop() {
  // The exit flag is set before the post, so a worker woken by it finds the flag and leaves.
  signalThreadShouldExit();
  path_.wakeUp().post();
  if (waitForThreadToExit(2000)) return;
  std::fprintf(stderr, "Engine thread: waiting for the current engine step to finish\n");
  waitForThreadToExit(-1);
}

void BackgroundWorker::prepare() {
  input_.assign(kMaxCycle, 0.0f);
  rate48_.assign(65536, 0.0f);
  engineOut_.clear();
  engineOut_.reserve(65536);
  delayLine_.assign(static_cast<std::size_t>(std::max(latency_, 0)), 0.0f);
  delayPosition_ = 0;
  delayUsed_ = false;
  for (RateConverter* stage : {stages_.inStage.get(), stages_.outStage.get()}) {
    // Rounds up past the latency: 100 samples need 100 / 64 + 1 = 2 calls, or 128 zeros. The
    // output is discarded, so the converters start with their history filled.
    const int calls = stage->latency() / kChunkSize + 1;
    for (int i = 0; i < calls; ++i) {
      std::fill(stage->input.begin(), stage->input.begin() + std::min<std::size_t>(kChunkSize, stage->input.size()),
                0.0);
      stage->process(kChunkSize);
    }
  }
  prepared_ = true;
}

void BackgroundWorker::run() {
  prepare();
  while (!threadShouldExit())
    if (runCycle(true) < 0) break;
  // Makes a later run or a direct runCycle() call prepare afresh.
  prepared_ = false;
}

// Gathers at least one cycle when waiting, then, unless fixedCycles is set, also takes the backlog
// up to kMaxCycle. With a cycle of 16 and 100 samples queued it takes all 100, which lets a late
// worker catch up. Returns -1 when told to exit while waiting; samples already taken are then
// discarded.
int BackgroundWorker::runCycle(bool wait) {
  if (!prepared_) prepare();
  const double t0 = secondsNow();
  SampleFifo& queue = path_.inputQueue();
  const int cycle = stages_.cycleSize;
  int n = 0;
  while (n < cycle) {
    if (queue.pop(input_[static_cast<std::size_t>(n)])) {
      ++n;
      continue;
    }
    if (!wait) break;
    path_.wakeUp().wait(1);
    if (threadShouldExit()) return -1;
  }
  while (!stages_.fixedCycles && n < kMaxCycle && queue.pop(input_[static_cast<std::size_t>(n)])) ++n;
  // Happens only without waiting, on an empty queue; the load averages are left alone.
  if (n == 0) return 0;
  const double t1 = secondsNow();

  // Read once per cycle, so a whole cycle goes down one path.
  const bool processing = signals_.processing.load(std::memory_order_relaxed);
  const bool bypassed = signals_.bypassed.load(std::memory_order_relaxed);
  if (!processing || bypassed || stages_.voice == nullptr)
    passThrough(input_.data(), n);
  else
    processVoice(input_.data(), n);

  const double t2 = secondsNow();
  // t0 lies before the wait for input and t1 after it, so the load is work over work plus waiting:
  // 1 ms waiting and 0.5 ms working tend to 1/3. Both averages start at 1, so a new worker's load
  // starts near 1 and settles from there.
  cycleTime_ = static_cast<float>(0.995 * cycleTime_ + 0.005 * (t2 - t0));
  busyTime_ = static_cast<float>(0.995 * busyTime_ + 0.005 * (t2 - t1));
  signals_.processingLoad.store(cycleTime_ > 0.0 ? busyTime_ / cycleTime_ : 0.0, std::memory_order_relaxed);
  return n;
}

// A frame with a usable pitch moves the averages even when unvoiced, but only voiced frames move
// the level estimate.
void BackgroundWorker::notePitchFrame(float& value, bool& logarithmic, bool voiced) {
  double note = 0.0;
  if (!shiftPitch(value, logarithmic, signals_.pitchShift.load(std::memory_order_relaxed), note)) return;
  double v = signals_.inputVoicing.load(std::memory_order_relaxed);
  double p = signals_.inputNote.load(std::memory_order_relaxed);
  updateInputAverages(v, p, voiced, note);
  signals_.inputVoicing.store(v, std::memory_order_relaxed);
  signals_.inputNote.store(p, std::memory_order_relaxed);
  if (voiced) levelling_.noteVoicedFrame();
}

void BackgroundWorker::pushOutput(float sample) { path_.outputQueue().push(sample); }

void BackgroundWorker::passThrough(const float* samples, int n) {
  for (int i = 0; i < n; ++i) {
    if (delayLine_.empty()) {
      pushOutput(samples[i]);
    } else {
      // Each slot is read before it is overwritten, so a sample returns after exactly one lap.
      // With a line of 3, inputs 1, 2, 3, 4 give 0, 0, 0, 1.
      pushOutput(delayLine_[delayPosition_]);
      delayLine_[delayPosition_] = samples[i];
      delayPosition_ = (delayPosition_ + 1) % delayLine_.size();
    }
  }
  delayUsed_ = true;
}

// Filters `samples` in place, so the caller's buffer no longer holds the raw input afterwards.
void BackgroundWorker::processVoice(float* samples, int n) {
  for (auto& section : highPass_)
    for (int i = 0; i < n; ++i) samples[i] = section.processSample(samples[i]);

  RateConverter& in = *stages_.inStage;
  std::size_t total = 0;
  for (int start = 0; start < n; start += kChunkSize) {
    // The converters are fed at most 64 samples per call: 150 samples go as 64, 64 and 22.
    const int chunk = std::min(kChunkSize, n - start);
    for (int i = 0; i < chunk; ++i) in.input[static_cast<std::size_t>(i)] = samples[start + i];
    const int made = in.process(chunk);
    const double* produced = in.output();
    // The bound protects the buffer. A full cycle of 4096 at 8000 Hz becomes about 24576 samples,
    // well below its 65536.
    for (int i = 0; i < made && total < rate48_.size(); ++i) rate48_[total++] = static_cast<float>(produced[i]);
  }
  levelling_.levelInput(rate48_.data(), static_cast<int>(total));

  // Emptied first because the stage appends; the reserved capacity is kept, so the usual cycle
  // does not allocate.
  engineOut_.clear();
  if (total > 0) stages_.voice->process(rate48_.data(), static_cast<int>(total), engineOut_);

  RateConverter& out = *stages_.outStage;
  for (std::size_t start = 0; start < engineOut_.size(); start += kChunkSize) {
    const int chunk = static_cast<int>(std::min<std::size_t>(kChunkSize, engineOut_.size() - start));
    for (int i = 0; i < chunk; ++i)
      out.input[static_cast<std::size_t>(i)] = levelling_.restoreOutput(engineOut_[start + static_cast<std::size_t>(i)]);
    const int made = out.process(chunk);
    const double* produced = out.output();
    for (int i = 0; i < made; ++i) pushOutput(static_cast<float>(produced[i]));
  }
  // Without this, the next pass-through would begin with samples left from before the voice was
  // processed.
  if (delayUsed_) {
    std::fill(delayLine_.begin(), delayLine_.end(), 0.0f);
    delayUsed_ = false;
  }
}

}  // namespace morvanta
