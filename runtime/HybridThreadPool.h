#pragma once

// Hybrid thread pool
// ==================
// Runs long-lived jobs (PoolJob) that are stepped again and again until a
// step answers 0. Two kinds of threads step them:
// - a fixed set of shared workers (ThreadPoolThread) that pick among the
//   queued jobs: first the ready job (readiness counter above 0) served least
//   often, scanning from the greatest key down; and, while fewer running
//   slots than workers are in use, the greatest-key job whatever its
//   readiness;
// - one dedicated thread (AffinityThread) per job of class 2, which steps
//   only its job but competes for the running slots by the job's affinity
//   key, so dedicated work never crowds out more urgent queued work.
// Keys and their order are in PoolKeys.h.
//
// Locks: the queue lock guards the queue and the thread lists, the selection
// lock the choices and the affinity keys; always the queue lock first. No
// pool lock is held while a job steps. Idle threads poll every 2 ms, and every
// step's end wakes all threads, so a job that became ready is seen quickly.
//
// Stopping never kills a thread: the pool signals it, wakes it and waits for
// its current step to end (a line is logged when that takes over 200 ms).
// Create and destroy the pool on the message thread (finished dedicated
// threads are deleted there).

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/PoolJob.h"
#include "runtime/PoolKeys.h"

namespace morvanta {

class HybridThreadPool : public juce::MessageListener {
 public:
  class ThreadPoolThread;
  class AffinityThread;

  // Starts `threadCount` shared workers. Throws std::runtime_error (after
  // stopping the ones it made) when a thread cannot be started.
  explicit HybridThreadPool(int threadCount);
  ~HybridThreadPool() override;

  // Takes ownership of the job and queues it, or gives it a dedicated thread
  // when its queue key has class 2. Answers the shared pointer the pool holds.
  std::shared_ptr<PoolJob> addJob(std::unique_ptr<PoolJob> job);

  // The queue lock. A caller that holds it may set callerHoldsQueueLock, so
  // that addJob does not take the lock itself: jobs added that way are all
  // queued before any worker looks at them.
  juce::CriticalSection& getQueueLock() { return queueLock_; }
  void setCallerHoldsQueueLock(bool holds) { callerHoldsQueueLock_ = holds; }

  int getNumWorkers() const { return workers_.size(); }
  // Jobs in the queue, finished ones included until a worker drops them.
  int getQueueSize() const;
  int getNumAffinityThreads() const;

  // Deletes a dedicated thread whose job has ended.
  void handleMessage(const juce::Message& message) override;

 private:
  struct FinishedMessage;

  std::shared_ptr<PoolJob> selectJob();
  void endStep(PoolJob& job);
  void wakeAll();
  bool admits(std::uint32_t key) const;
  int queuedAtOrAbove(std::uint32_t key, bool strictlyAbove) const;
  static void stopAndWait(juce::Thread& thread);

  juce::CriticalSection queueLock_;
  bool callerHoldsQueueLock_ = false;
  juce::OwnedArray<ThreadPoolThread> workers_;
  juce::OwnedArray<AffinityThread> affinityThreads_;
  std::vector<std::shared_ptr<PoolJob>> queue_;  // ascending by queue key
  std::atomic<int> takenCount_{0};
  std::atomic<int> runningCount_{0};
  std::vector<std::uint32_t> affinityKeys_;  // ascending
  juce::CriticalSection selectionLock_;
};

}  // namespace morvanta
