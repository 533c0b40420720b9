/*
 * Shared workers and dedicated threads step jobs here while drawing on one count of running slots.
 * A worker loops through selectJob(), one step and endStep(), taking a slot for just that step. A
 * dedicated thread registers its job's affinity key before each step, asks admits() whether it may
 * go on, and keeps its slot between steps until it is refused or ends. Its last act is to post a
 * message, so that handleMessage() can delete it from outside. Code that waits for another thread
 * relies on that thread being able to finish its step and its bookkeeping first.
 */
#include "runtime/HybridThreadPool.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace morvanta {

namespace {

// Longest sleep of an idle thread before it looks again, so a change that arrives without a notify
// is still noticed.
constexpr int kPollMs = 2;
constexpr int kSlowStopMs = 200;

}  // namespace

// Carries a bare pointer that may be stale on delivery; handleMessage() compares it with the list
// before using it.
struct HybridThreadPool::FinishedMessage : juce::Message {
  explicit FinishedMessage(AffinityThread* finished) : thread(finished) {}
  AffinityThread* thread;
};

class HybridThreadPool::ThreadPoolThread : public juce::Thread {
 public:
  explicit ThreadPoolThread(HybridThreadPool& pool) : juce::Thread("HybridThreadPool::ThreadPoolThread"), pool_(pool) {}

  void run() override {
    while (!threadShouldExit()) {
      const std::shared_ptr<PoolJob> job = pool_.selectJob();
      if (job == nullptr) {
        wait(kPollMs);
        continue;
      }
      // The finished mark must be set before endStep() clears running; in the other order another
      // worker could pick the job once more after its last step.
      if (job->runStep() == 0) job->finished = true;
      --pool_.takenCount_;
      pool_.endStep(*job);
    }
  }

 private:
  HybridThreadPool& pool_;
};

class HybridThreadPool::AffinityThread : public juce::Thread {
 public:
  AffinityThread(HybridThreadPool& pool, std::shared_ptr<PoolJob> job)
      : juce::Thread("HybridThreadPool::AffinityThread"), pool_(pool), job_(std::move(job)) {}

  // Set when the pool is being destroyed: the thread then ends without
  // posting its finished message.
  void setClosing() { closing_ = true; }
  // Ends the thread after its current step, as if its job had finished.
  void requestStop() {
    stop_ = true;
    notify();
  }
  bool shouldEnd() const { return threadShouldExit() || stop_; }

  void run() override {
    // addJob() has already counted this thread, so a count of 1 means it is alone and 2 means
    // another dedicated thread still serves the job. Stepping starts only when that thread and any
    // worker have let go.
    while (job_->running || job_->affinityThreadCount >= 2) {
      if (shouldEnd()) break;
      wait(kPollMs);
    }
    while (!shouldEnd() && !job_->finished) {
      // Read anew on each pass, so a changed affinity key takes effect at the next step.
      const std::uint32_t key = job_->affinityKey;
      bool admitted = false;
      {
        const juce::ScopedLock queueLock(pool_.queueLock_);
        const juce::ScopedLock selectionLock(pool_.selectionLock_);
        // The old entry goes before the new one is added; otherwise this thread would count twice
        // in admits() and could block itself.
        forgetKey();
        const int slot = poolKeySlot(
            static_cast<int>(pool_.affinityKeys_.size()),
            [this](int i) { return pool_.affinityKeys_[static_cast<std::size_t>(i)]; }, key);
        pool_.affinityKeys_.insert(pool_.affinityKeys_.begin() + slot, key);
        registeredKey_ = key;
        registered_ = true;
        admitted = pool_.admits(key);
        // A thread that already holds a slot and is admitted again keeps it without counting it a
        // second time. One that is refused gives it back before sleeping, so others can use it.
        if (admitted && !holdsSlot_) {
          job_->running = true;
          ++pool_.runningCount_;
          holdsSlot_ = true;
        } else if (!admitted && holdsSlot_) {
          releaseSlot();
        }
      }
      if (!admitted) {
        wait(kPollMs);
        continue;
      }
      if (job_->runStep() == 0) {
        job_->finished = true;
        break;
      }
    }
    {
      // Reached on every way out of the loops, also after a stop before the first step, hence the
      // checks for what is really held.
      const juce::ScopedLock selectionLock(pool_.selectionLock_);
      forgetKey();
      if (holdsSlot_) releaseSlot();
    }
    // From here on another dedicated thread waiting for this job may start.
    --job_->affinityThreadCount;
    if (!closing_) pool_.postMessage(new FinishedMessage(this));
  }

 private:
  // Both run under the selection lock.
  void forgetKey() {
    if (!registered_) return;
    auto& keys = pool_.affinityKeys_;
    const auto found = std::find(keys.begin(), keys.end(), registeredKey_);
    // Threads may share equal keys; removing a single entry is enough, since equal values are
    // interchangeable.
    if (found != keys.end()) keys.erase(found);
    registered_ = false;
  }
  void releaseSlot() {
    --pool_.runningCount_;
    job_->running = false;
    holdsSlot_ = false;
  }

  HybridThreadPool& pool_;
  std::shared_ptr<PoolJob> job_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> stop_{false};
  // Touched by this thread only.
  bool registered_ = false;
  std::uint32_t registeredKey_ = 0;
  // True while this thread is counted in runningCount_, so that each slot taken is returned
  // exactly once.
  bool holdsSlot_ = false;
};

HybridThreadPool::HybridThreadPool(int threadCount) {
  const juce::ScopedLock lock(queueLock_);
  for (int i = 0; i < threadCount; ++i) {
    auto* worker = workers_.add(new ThreadPoolThread(*this));
    if (!worker->startThread()) {
      for (auto* made : workers_) made->signalThreadShouldExit();
      for (auto* made : workers_) stopAndWait(*made);
      workers_.clear();
      throw std::runtime_error("HybridThreadPool: a worker thread could not be started");
    }
  }
}

HybridThreadPool::~HybridThreadPool() {
  // Every thread is told first, so none begins another step while the
  // others are being waited for.
  for (auto* thread : affinityThreads_) {
    // Set ahead of the exit signal, so a thread that ends because of the signal already sees it.
    thread->setClosing();
    thread->signalThreadShouldExit();
    thread->notify();
  }
  for (auto* worker : workers_) {
    worker->signalThreadShouldExit();
    worker->notify();
  }
  // The queue lock is not held while waiting: a worker ending its step needs it in wakeAll() and
  // could never exit otherwise.
  for (auto* thread : affinityThreads_) stopAndWait(*thread);
  for (auto* worker : workers_) stopAndWait(*worker);
  queue_.clear();
  affinityThreads_.clear();
  workers_.clear();
}

// The exit flag is raised before the wake-up, so a sleeping thread finds it set when it checks.
// The second wait has no time limit: a step that never returns blocks the caller here.
void HybridThreadPool::stopAndWait(juce::Thread& thread) {
  thread.signalThreadShouldExit();
  thread.notify();
  if (thread.waitForThreadToExit(kSlowStopMs)) return;
  juce::Logger::writeToLog("HybridThreadPool: waiting for " + thread.getThreadName() + " to finish its step");
  thread.waitForThreadToExit(-1);
}

std::shared_ptr<PoolJob> HybridThreadPool::addJob(std::unique_ptr<PoolJob> owned) {
  if (owned == nullptr) return nullptr;
  std::shared_ptr<PoolJob> job(std::move(owned));
  std::optional<juce::ScopedLock> lock;
  if (!callerHoldsQueueLock_) lock.emplace(queueLock_);

  if (poolKeyClass(job->queueKey) == kDedicatedJobClass) {
    auto thread = std::make_unique<AffinityThread>(*this, job);
    // Counted before the start, because the new thread relies on the count in its first loop and
    // lowers it when it ends.
    ++job->affinityThreadCount;
    if (!thread->startThread()) {
      --job->affinityThreadCount;
      throw std::runtime_error("HybridThreadPool: a dedicated thread could not be started");
    }
    // The queue lock is still held, so even if the job ends at once, handleMessage() cannot search
    // the list before the thread is in it.
    affinityThreads_.add(thread.release());
    return job;
  }

  const int slot = poolKeySlot(
      static_cast<int>(queue_.size()), [this](int i) { return queue_[static_cast<std::size_t>(i)]->queueKey; },
      job->queueKey);
  queue_.insert(queue_.begin() + slot, job);
  for (auto* worker : workers_) worker->notify();
  return job;
}

std::shared_ptr<PoolJob> HybridThreadPool::selectJob() {
  const juce::ScopedLock queueLock(queueLock_);
  const juce::ScopedLock selectionLock(selectionLock_);

  // Whether a job can be taken now; finished ones are dropped on the way.
  const auto available = [this](std::size_t i) {
    // Erasing at i is fine for the callers because they scan downwards: the positions still to be
    // visited do not shift.
    const PoolJob& job = *queue_[i];
    if (job.running || job.affinityThreadCount > 0) return false;
    if (!job.finished) return true;
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
    return false;
  };

  std::shared_ptr<PoolJob> chosen;
  for (std::size_t i = queue_.size(); i-- > 0;) {
    if (!available(i)) continue;
    const PoolJob& job = *queue_[i];
    if (job.readinessCounter == nullptr || *job.readinessCounter <= 0) continue;
    // The strict comparison leaves ties to the greater key, which is scanned first. With served
    // counts 1, 1, 3 in ascending key order, the middle job wins.
    if (chosen == nullptr || job.servedCount < chosen->servedCount) chosen = queue_[i];
  }
  if (chosen != nullptr) {
    chosen->running = true;
    // Only picks made for readiness count as served; the fallback below leaves the number alone.
    ++chosen->servedCount;
  } else if (runningCount_ < workers_.size()) {
    for (std::size_t i = queue_.size(); i-- > 0;) {
      if (!available(i)) continue;
      chosen = queue_[i];
      chosen->running = true;
      break;
    }
  }
  if (chosen != nullptr) {
    ++takenCount_;
    ++runningCount_;
  }
  return chosen;
}

void HybridThreadPool::endStep(PoolJob& job) {
  --runningCount_;
  job.running = false;
  wakeAll();
}

void HybridThreadPool::wakeAll() {
  const juce::ScopedLock lock(queueLock_);
  for (auto* worker : workers_) worker->notify();
  for (auto* thread : affinityThreads_) thread->notify();
}

// Finished jobs still in the queue count only when an unfinished qualifying job lies deeper. With
// a tail of unfinished, finished the answer is 2; with finished, finished it is 0. The caller
// holds the queue lock.
int HybridThreadPool::queuedAtOrAbove(std::uint32_t key, bool strictlyAbove) const {
  // The queue ascends, so the qualifying jobs are its tail; count positions
  // from the end up to the deepest unfinished one.
  int count = 0;
  int position = 0;
  for (std::size_t i = queue_.size(); i-- > 0;) {
    const std::uint32_t queued = queue_[i]->queueKey;
    const bool qualifies = strictlyAbove ? poolKeyLess(key, queued) : !poolKeyLess(queued, key);
    if (!qualifies) break;
    ++position;
    if (!queue_[i]->finished) count = position;
  }
  return count;
}

// Decides whether a thread with this key may step; the caller holds both locks and has already
// entered the key in affinityKeys_, so notSmaller includes the thread itself. With 4 workers, 4
// greater entries refuse it, and at most 4 not smaller ones admit it. In between, say 2 greater
// and 6 not smaller, a free slot decides: 3 running admits, 4 refuses, even when one of those 4 is
// the asking thread's own.
bool HybridThreadPool::admits(std::uint32_t key) const {
  if (poolKeyClass(key) == kDedicatedJobClass) return true;
  int greater = 0;
  int notSmaller = 0;
  for (std::uint32_t other : affinityKeys_) {
    if (poolKeyLess(key, other)) ++greater;
    if (!poolKeyLess(other, key)) ++notSmaller;
  }
  greater += queuedAtOrAbove(key, true);
  notSmaller += queuedAtOrAbove(key, false);
  const int workers = workers_.size();
  if (greater >= workers) return false;
  if (notSmaller <= workers) return true;
  return runningCount_ < workers;
}

int HybridThreadPool::getQueueSize() const {
  const juce::ScopedLock lock(queueLock_);
  return static_cast<int>(queue_.size());
}

int HybridThreadPool::getNumAffinityThreads() const {
  const juce::ScopedLock lock(queueLock_);
  return affinityThreads_.size();
}

void HybridThreadPool::handleMessage(const juce::Message& message) {
  const auto* finished = dynamic_cast<const FinishedMessage*>(&message);
  if (finished == nullptr) return;
  AffinityThread* thread = finished->thread;
  {
    const juce::ScopedLock lock(queueLock_);
    if (!affinityThreads_.contains(thread)) return;
  }
  // Waits without the queue lock, so adding and selecting jobs go on meanwhile. The thread may
  // still be returning from run() after posting, and must have left it before it is deleted.
  stopAndWait(*thread);
  const juce::ScopedLock lock(queueLock_);
  affinityThreads_.removeObject(thread, true);
}

}  // namespace morvanta
