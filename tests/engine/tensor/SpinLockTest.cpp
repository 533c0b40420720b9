/*
 * Runs an exclusive lock and a reader/writer lock against real threads. In the blocking tests the
 * main thread holds the lock, waits briefly, checks through an atomic that nobody entered, then
 * releases and joins before checking that they did. The stress test mixes readers and writers and
 * looks for overlap or lost updates.
 */
#include "engine/tensor/SpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace morvanta {
namespace {

using namespace std::chrono_literals;

TEST(SpinLock, ExcludesASecondHolder) {
  SpinLock lock;
  lock.lock();
  EXPECT_FALSE(lock.try_lock());
  std::atomic<bool> entered{false};
  std::thread other([&] {
    std::lock_guard<SpinLock> guard(lock);
    entered = true;
  });
  // The pause gives the other thread time to reach the lock. If it starts late the flag is simply
  // still false, so slow scheduling cannot fail the check.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(entered.load());
  lock.unlock();
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

TEST(SharedSpinLock, TwoReadersKeepAWriterOutUntilBothRelease) {
  SharedSpinLock lock;
  lock.lockShared();
  lock.lockShared();  // a second shared holder enters at once
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.lock();
    writerIn = true;
    lock.unlock();
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(writerIn.load());
  lock.unlockShared();
  // One shared holder remains, so the writer must still be waiting.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(writerIn.load());
  lock.unlockShared();
  writer.join();
  EXPECT_TRUE(writerIn.load());
}

TEST(SharedSpinLock, AWriterKeepsReadersOut) {
  SharedSpinLock lock;
  lock.lock();
  std::atomic<int> readersIn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i)
    readers.emplace_back([&] {
      // std::shared_lock calls the standard lock_shared() and unlock_shared() names, so the class
      // has to offer them as well.
      std::shared_lock<SharedSpinLock> guard(lock);
      ++readersIn;
    });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(readersIn.load(), 0);
  lock.unlock();
  for (auto& t : readers) t.join();
  EXPECT_EQ(readersIn.load(), 2);
}

TEST(SharedSpinLock, StressNoReaderEverSeesAWriterInside) {
  SharedSpinLock lock;
  int writersInside = 0;  // guarded by the lock itself
  long long counter = 0;
  std::atomic<bool> violation{false};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        lock.lockShared();
        if (writersInside != 0) violation = true;
        lock.unlockShared();
        // Readers do not block a waiting writer, so leave it gaps to enter.
        std::this_thread::yield();
      }
    });
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 2000; ++k) {
        lock.lock();
        if (writersInside != 0) violation = true;
        writersInside = 1;
        // A plain integer: two writers that overlapped could lose an increment and end below 2 *
        // 2000 = 4000.
        ++counter;
        writersInside = 0;
        lock.unlock();
      }
    });
  // Writers sit at index 4 and up and finish by themselves. Readers loop until stop is set, so
  // joining them first would hang.
  for (std::size_t i = 4; i < threads.size(); ++i) threads[i].join();
  stop = true;
  for (std::size_t i = 0; i < 4; ++i) threads[i].join();
  EXPECT_FALSE(violation.load());
  EXPECT_EQ(counter, 4000);
}

}  // namespace
}  // namespace morvanta
