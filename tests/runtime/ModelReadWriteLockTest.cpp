#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/ModelReadWriteLock.h"

namespace morvanta {
namespace {

using namespace std::chrono_literals;

// The waits below only give a wrong lock the chance to let a thread in too
// early; a correct lock passes whatever the timing.

TEST(ModelReadWriteLock, TwoReadersAtOnceAndAWriterWaitsUntilBothLeft) {
  ModelReadWriteLock lock;
  lock.beginRead();
  std::atomic<bool> secondIn{false};
  std::thread secondReader([&] {
    lock.beginRead();
    secondIn = true;
  });
  secondReader.join();  // gets in while the first reader is inside
  EXPECT_TRUE(secondIn);

  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.beginWrite();
    writerIn = true;
    lock.endWrite();
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(writerIn);
  lock.endRead();
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(writerIn);  // one reader is still inside
  lock.endRead();
  writer.join();
  EXPECT_TRUE(writerIn);
}

TEST(ModelReadWriteLock, AReaderArrivingWhileAWriterWaitsStillGetsIn) {
  ModelReadWriteLock lock;
  lock.beginRead();
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    lock.beginWrite();
    writerIn = true;
    lock.endWrite();
  });
  std::this_thread::sleep_for(30ms);  // the writer is waiting now
  std::thread lateReader([&] {
    lock.beginRead();
    EXPECT_FALSE(writerIn);
    lock.endRead();
  });
  lateReader.join();  // would hang if waiting writers held back readers
  EXPECT_FALSE(writerIn);
  lock.endRead();
  writer.join();
  EXPECT_TRUE(writerIn);
}

TEST(ModelReadWriteLock, AWriterExcludesReadersAndOtherWriters) {
  ModelReadWriteLock lock;
  lock.beginWrite();
  std::atomic<int> entered{0};
  std::thread reader([&] {
    lock.beginRead();
    ++entered;
    lock.endRead();
  });
  std::thread writer([&] {
    lock.beginWrite();
    ++entered;
    lock.endWrite();
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(entered, 0);
  lock.endWrite();
  reader.join();
  writer.join();
  EXPECT_EQ(entered, 2);
}

TEST(ModelReadWriteLock, ManyThreadsKeepTheCountsRight) {
  ModelReadWriteLock lock;
  int shared = 0;  // written by writers only, read by readers
  std::atomic<int> readersInside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if ((i + t) % 3 == 0) {
          const ScopedModelWrite write(lock);
          if (readersInside.load() != 0) overlap = true;
          ++shared;
        } else {
          const ScopedModelRead read(lock);
          ++readersInside;
          [[maybe_unused]] volatile int seen = shared;
          --readersInside;
        }
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlap);
  int expected = 0;
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 500; ++i) expected += (i + t) % 3 == 0;
  EXPECT_EQ(shared, expected);
}

}  // namespace
}  // namespace morvanta
