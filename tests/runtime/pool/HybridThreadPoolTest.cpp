#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/HybridThreadPool.h"
#include "support/MessagePump.h"

namespace morvanta {
namespace {

using namespace std::chrono_literals;

// Guards against a hang turning into a stuck test run; no result depends on it.
constexpr auto kHangGuard = 60s;
// Time given to the pool to do something wrong before the test moves on.
constexpr auto kChanceToMisbehave = 50ms;

// The steps of all jobs of a test, in the order they began and ended.
class StepLog {
 public:
  void add(const std::string& entry) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      entries_.push_back(entry);
    }
    changed_.notify_all();
  }

  std::vector<std::string> entries() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }

  bool contains(const std::string& entry) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
  }

  // Waits until `entry` has been logged.
  void waitFor(const std::string& entry) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool seen = changed_.wait_for(
        lock, kHangGuard, [&] { return std::find(entries_.begin(), entries_.end(), entry) != entries_.end(); });
    ASSERT_TRUE(seen) << "never logged: " << entry;
  }

  // Position of an entry, or -1.
  int indexOf(const std::string& entry) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find(entries_.begin(), entries_.end(), entry);
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// A job whose steps log "<name>:<n>" when they begin and "<name>:<n>:end"
// when they end, and wait in between until the test lets them go.
class GatedJob : public PoolJob {
 public:
  GatedJob(std::string name, StepLog& log, int stepsUntilFinished, std::uint32_t key)
      : name_(std::move(name)), log_(log), steps_(stepsUntilFinished) {
    queueKey = key;
    affinityKey = key;
  }

  int runStep() override {
    const int step = ++taken_;
    threadName_ = juce::Thread::getCurrentThread() != nullptr
                      ? juce::Thread::getCurrentThread()->getThreadName().toStdString()
                      : std::string();
    log_.add(name_ + ":" + std::to_string(step));
    {
      std::unique_lock<std::mutex> lock(mutex_);
      gate_.wait(lock, [this] { return open_ || permits_ > 0; });
      if (!open_) --permits_;
    }
    log_.add(name_ + ":" + std::to_string(step) + ":end");
    return step >= steps_ ? 0 : 1;
  }

  // Lets one step end.
  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ++permits_;
    }
    gate_.notify_all();
  }
  // Lets every step end at once from now on.
  void open() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    gate_.notify_all();
  }

  int stepsTaken() const { return taken_; }
  std::string threadName() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return threadName_;
  }

 private:
  std::string name_;
  StepLog& log_;
  int steps_;
  std::atomic<int> taken_{0};
  std::mutex mutex_;
  std::condition_variable gate_;
  int permits_ = 0;
  bool open_ = false;
  std::string threadName_;
};

GatedJob& gated(const std::shared_ptr<PoolJob>& job) { return static_cast<GatedJob&>(*job); }

// Adds several jobs while holding the queue lock, so no worker sees the
// queue before all are in.
std::vector<std::shared_ptr<PoolJob>> addTogether(HybridThreadPool& pool, std::vector<std::unique_ptr<PoolJob>> jobs) {
  std::vector<std::shared_ptr<PoolJob>> added;
  const juce::ScopedLock lock(pool.getQueueLock());
  pool.setCallerHoldsQueueLock(true);
  for (auto& job : jobs) added.push_back(pool.addJob(std::move(job)));
  pool.setCallerHoldsQueueLock(false);
  return added;
}

template <typename Condition>
void waitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!condition()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "condition never became true";
    std::this_thread::sleep_for(1ms);
  }
}

const std::atomic<std::int32_t> kReady{1};
const std::atomic<std::int32_t> kNotReady{0};
constexpr std::uint32_t kNormal = poolKey(1, 0);
constexpr std::uint32_t kDedicated = poolKey(2, 0);

TEST(HybridThreadPoolTest, KeySearchPlacesNewKeysInOrder) {
  struct Row {
    std::vector<std::uint32_t> keys;
    std::uint32_t key;
    int slot;
  };
  const std::uint32_t k1 = poolKey(1, 1), k2 = poolKey(1, 2), k3 = poolKey(1, 3), k5 = poolKey(1, 5),
                      k7 = poolKey(1, 7);
  const Row rows[] = {
      {{}, k3, 0},
      {{k5}, k3, 0},
      {{k5}, k5, 1},
      {{k5}, k7, 1},
      {{k1, k3, k5, k7}, poolKey(1, 0), 0},
      {{k1, k3, k5, k7}, poolKey(1, 4), 2},
      {{k1, k3, k5, k7}, poolKey(1, 8), 4},
      {{k1, k3, k5, k7}, k7, 4},
      {{k1, k3, k5, k7}, k1, 1},
      // Among equal keys the new one goes right after the first one met.
      {{k1, k2, k2, k2, k3}, k2, 3},
      {{k2, k2, k2}, k2, 1},
      // Priorities are signed: -1 comes before 0.
      {{poolKey(1, 0), poolKey(1, 5)}, poolKey(1, -1), 0},
      {{poolKey(1, -3), poolKey(1, -1)}, poolKey(1, -2), 1},
      // The class comes first, then the priority.
      {{poolKey(1, 100), poolKey(3, -100)}, poolKey(2, -100), 1},
      {{poolKey(0, 7), poolKey(1, -7)}, poolKey(0, 100), 1},
  };
  for (const Row& row : rows) {
    const int slot = poolKeySlot(
        static_cast<int>(row.keys.size()), [&](int i) { return row.keys[static_cast<std::size_t>(i)]; }, row.key);
    EXPECT_EQ(slot, row.slot) << "class " << poolKeyClass(row.key) << " priority "
                              << static_cast<std::int16_t>(row.key >> 16) << " into " << row.keys.size() << " keys";
  }
}

TEST(HybridThreadPoolTest, ReadyJobsNearestTheEndRunFirstThenTheLeastServed) {
  StepLog log;
  HybridThreadPool pool(2);
  std::vector<std::unique_ptr<PoolJob>> jobs;
  for (const char* name : {"j1", "j2", "j3"}) {
    auto job = std::make_unique<GatedJob>(name, log, 3, kNormal);
    job->readinessCounter = &kReady;
    jobs.push_back(std::move(job));
  }
  // Equal keys: each new one goes right after the first, so the queue reads
  // j1, j3, j2 and j2, j3 are nearest its end.
  const auto added = addTogether(pool, std::move(jobs));
  log.waitFor("j2:1");
  log.waitFor("j3:1");
  std::this_thread::sleep_for(kChanceToMisbehave);
  EXPECT_FALSE(log.contains("j1:1")) << "both workers are busy";

  // j2 has been served once, j1 never: the freed worker takes j1.
  gated(added[1]).release();
  log.waitFor("j1:1");
  EXPECT_FALSE(log.contains("j2:2"));
  EXPECT_EQ(added[0]->servedCount, 1);
  EXPECT_EQ(added[1]->servedCount, 1);
  EXPECT_EQ(added[2]->servedCount, 1);
  for (const auto& job : added) gated(job).open();
}

TEST(HybridThreadPoolTest, AJobThatIsNotReadyRunsOnlyWhenSlotsAreFree) {
  StepLog log;
  HybridThreadPool pool(1);
  // The dedicated job holds the only running slot while it steps.
  const auto holder = pool.addJob(std::make_unique<GatedJob>("holder", log, 1, kDedicated));
  log.waitFor("holder:1");

  auto readyJob = std::make_unique<GatedJob>("ready", log, 1, kNormal);
  readyJob->readinessCounter = &kReady;
  auto idleJob = std::make_unique<GatedJob>("idle", log, 1, poolKey(1, 5));
  idleJob->readinessCounter = &kNotReady;
  const auto added = addTogether(pool, [&] {
    std::vector<std::unique_ptr<PoolJob>> jobs;
    jobs.push_back(std::move(readyJob));
    jobs.push_back(std::move(idleJob));
    return jobs;
  }());
  gated(added[0]).open();
  gated(added[1]).open();

  // A ready job runs even though no slot is free.
  log.waitFor("ready:1:end");
  std::this_thread::sleep_for(kChanceToMisbehave);
  EXPECT_FALSE(log.contains("idle:1")) << "the only slot is held";

  gated(holder).release();
  log.waitFor("idle:1:end");
  EXPECT_GT(log.indexOf("idle:1"), log.indexOf("holder:1:end"));
  EXPECT_EQ(added[0]->servedCount, 1);
  EXPECT_EQ(added[1]->servedCount, 0) << "taken by the second pass, which does not count";
}

TEST(HybridThreadPoolTest, AClassTwoJobGetsItsOwnThreadAndNeverEntersTheQueue) {
  StepLog log;
  HybridThreadPool pool(1);
  const auto dedicated = pool.addJob(std::make_unique<GatedJob>("dedicated", log, 2, kDedicated));
  auto queuedJob = std::make_unique<GatedJob>("queued", log, 1, kNormal);
  queuedJob->readinessCounter = &kReady;
  const auto queued = pool.addJob(std::move(queuedJob));

  log.waitFor("dedicated:1");
  log.waitFor("queued:1");
  EXPECT_EQ(pool.getQueueSize(), 1);
  EXPECT_EQ(pool.getNumAffinityThreads(), 1);
  EXPECT_EQ(dedicated->affinityThreadCount, 1);
  EXPECT_EQ(gated(dedicated).threadName(), "HybridThreadPool::AffinityThread");
  EXPECT_EQ(gated(queued).threadName(), "HybridThreadPool::ThreadPoolThread");

  // The dedicated thread steps its job again and again, with no shared worker.
  gated(dedicated).release();
  log.waitFor("dedicated:2");
  EXPECT_EQ(gated(dedicated).threadName(), "HybridThreadPool::AffinityThread");
  gated(dedicated).open();
  gated(queued).open();
  waitUntil([&] { return dedicated->affinityThreadCount == 0; });
  EXPECT_TRUE(dedicated->finished);
  EXPECT_EQ(gated(dedicated).stepsTaken(), 2);
}

TEST(HybridThreadPoolTest, ADedicatedThreadWaitsBelowAsManyCompetitorsAsWorkers) {
  StepLog log;
  HybridThreadPool pool(1);
  auto competitorJob = std::make_unique<GatedJob>("competitor", log, 1, poolKey(1, 0));
  competitorJob->readinessCounter = &kReady;
  const auto competitor = pool.addJob(std::move(competitorJob));
  log.waitFor("competitor:1");

  // Queued as a dedicated job, but competing with a key below the competitor's.
  auto lowJob = std::make_unique<GatedJob>("low", log, 2, kDedicated);
  lowJob->affinityKey = poolKey(0, 0);
  const auto low = pool.addJob(std::move(lowJob));
  std::this_thread::sleep_for(kChanceToMisbehave);
  EXPECT_FALSE(log.contains("low:1")) << "one competitor above it, one worker";

  // The key is read before every step: raised above the competitor, it runs.
  low->affinityKey = poolKey(1, 1);
  log.waitFor("low:1");
  low->affinityKey = poolKey(0, 0);
  gated(low).release();
  log.waitFor("low:1:end");
  std::this_thread::sleep_for(kChanceToMisbehave);
  EXPECT_FALSE(log.contains("low:2")) << "lowered again below the running competitor";

  // Once the competitor has finished it no longer counts.
  gated(competitor).release();
  log.waitFor("low:2");
  EXPECT_GT(log.indexOf("low:2"), log.indexOf("competitor:1:end"));
  gated(low).open();
}

TEST(HybridThreadPoolTest, AFinishedJobIsNotSteppedAgainAndIsDropped) {
  StepLog log;
  HybridThreadPool pool(2);
  auto onceJob = std::make_unique<GatedJob>("once", log, 1, poolKey(1, 9));
  onceJob->readinessCounter = &kReady;
  onceJob->open();
  auto busyJob = std::make_unique<GatedJob>("busy", log, 1000000, kNormal);
  busyJob->readinessCounter = &kReady;
  busyJob->open();
  auto once = pool.addJob(std::move(onceJob));
  const auto busy = pool.addJob(std::move(busyJob));

  log.waitFor("once:1:end");
  waitUntil([&] { return pool.getQueueSize() == 1 && once.use_count() == 1; });
  EXPECT_TRUE(once->finished);
  const int busySteps = gated(busy).stepsTaken();
  waitUntil([&] { return gated(busy).stepsTaken() > busySteps + 100; });
  EXPECT_EQ(gated(once).stepsTaken(), 1);
}

// A job whose step takes half a second.
class SlowJob : public PoolJob {
 public:
  explicit SlowJob(std::uint32_t key) { queueKey = affinityKey = key; }
  int runStep() override {
    started = true;
    std::this_thread::sleep_for(500ms);
    ++completedSteps;
    return 1;
  }
  std::atomic<bool> started{false};
  std::atomic<int> completedSteps{0};
};

TEST(HybridThreadPoolTest, DestructionWaitsForRunningStepsInsteadOfKillingThem) {
  std::shared_ptr<PoolJob> queued, dedicated;
  {
    HybridThreadPool pool(2);
    auto queuedJob = std::make_unique<SlowJob>(kNormal);
    queuedJob->readinessCounter = &kReady;
    queued = pool.addJob(std::move(queuedJob));
    dedicated = pool.addJob(std::make_unique<SlowJob>(kDedicated));
    waitUntil([&] { return static_cast<SlowJob&>(*queued).started && static_cast<SlowJob&>(*dedicated).started; });
  }
  // Both steps ran to their end, and no thread began another one.
  EXPECT_EQ(static_cast<SlowJob&>(*queued).completedSteps, 1);
  EXPECT_EQ(static_cast<SlowJob&>(*dedicated).completedSteps, 1);
}

// The tests run on the message thread (JUCE test main), which delivers the
// finished message when it is pumped.
TEST(HybridThreadPoolTest, AFinishedDedicatedThreadIsDeletedOnTheMessageThread) {
  StepLog log;
  HybridThreadPool pool(1);
  auto job = std::make_unique<GatedJob>("dedicated", log, 1, kDedicated);
  job->open();
  const auto dedicated = pool.addJob(std::move(job));
  EXPECT_TRUE(test::pumpUntil([&] { return pool.getNumAffinityThreads() == 0; }));
  EXPECT_TRUE(dedicated->finished);
}

}  // namespace
}  // namespace morvanta
