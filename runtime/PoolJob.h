#pragma once

// A long-lived job of the HybridThreadPool: stepped again and again until a
// step answers 0. The pool reads the keys and the readiness counter; the job
// (or whoever made it) sets them.

#include <atomic>
#include <cstdint>

namespace morvanta {

class PoolJob {
 public:
  virtual ~PoolJob();

  // One step of work. 0 means finished; any other value asks for another step.
  virtual int runStep() = 0;

  // A thread is stepping the job, or an affinity thread holds a running slot for it.
  std::atomic<bool> running{false};
  // A step answered 0; the job is never stepped again.
  std::atomic<bool> finished{false};
  // Low 16 bits: class (unsigned); high 16 bits: priority (signed). Class 2
  // gives the job a dedicated thread. Read when the job is added.
  std::uint32_t queueKey = 0;
  // Same layout; read by the job's dedicated thread before every step.
  std::atomic<std::uint32_t> affinityKey{0};
  // Dedicated threads serving the job.
  std::atomic<std::int32_t> affinityThreadCount{0};
  // The job is ready for a shared worker while this counter is above 0; none
  // means never ready (it then runs only when slots are free).
  const std::atomic<std::int32_t>* readinessCounter = nullptr;
  // How often a shared worker took the job because it was ready.
  std::atomic<std::int32_t> servedCount{0};
};

}  // namespace morvanta
