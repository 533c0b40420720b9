// Many threads use the event bus at once while the message thread delivers:
// synchronous posters, an asynchronous poster, threads that register and
// remove listeners, and threads that make and destroy roots. Run under
// ThreadSanitizer in CI; it must find no race, every event must be freed
// exactly once, root ids must be unique in construction order, and the
// message-thread relay must be made once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/EventBus.h"
#include "runtime/TestTree.h"
#include "support/CountedEvent.h"
#include "support/MessagePump.h"

namespace morvanta {
namespace {

using test::CountedEvent;
using test::TreeNode;
using test::TreeRoot;

// Asks the permanent listener to post once more from inside its delivery.
struct NestingEvent : juce::Message {};

class CountingListener final : public ModelListener {
 public:
  // Deferred registration: these are made and destroyed while other threads
  // deliver, so they join only once fully built and leave before their
  // members go.
  explicit CountingListener(int kind, const ModelNode* nestInto = nullptr)
      : ModelListener(kind, Deferred{}), nestInto_(nestInto) {
    startListening();
  }
  ~CountingListener() { stopListening(); }

  void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) override {
    deliveries.fetch_add(1, std::memory_order_relaxed);
    if (path.rootId() != expectedRoot.load(std::memory_order_relaxed)) foreignPaths.fetch_add(1);
    if (juce::MessageManager::existsAndIsCurrentThread()) onMessageThread.fetch_add(1, std::memory_order_relaxed);
    if (nestInto_ != nullptr && dynamic_cast<const NestingEvent*>(&event) != nullptr) {
      nestedPosts.fetch_add(1, std::memory_order_relaxed);
      postEvent(*nestInto_, std::make_unique<CountedEvent>(), false);
    }
  }

  std::atomic<long> deliveries{0};
  std::atomic<long> onMessageThread{0};
  std::atomic<long> nestedPosts{0};
  std::atomic<long> foreignPaths{0};
  std::atomic<int> expectedRoot{-1};

 private:
  const ModelNode* nestInto_;
};

TEST(EventBusStress, ConcurrentPostsRegistrationsAndRootsStayConsistent) {
  using Clock = std::chrono::steady_clock;
  const auto runFor = std::chrono::seconds(3);

  TreeRoot document;
  TreeNode& state = document.add(0);
  std::vector<const ModelNode*> targets{&document, &state};
  for (int i = 0; i < 3; ++i) targets.push_back(&state.add(i % 2));

  CountingListener early(2);
  CountingListener middle(1, &state.add(0));
  CountingListener late(0);
  for (auto* l : {&early, &middle, &late}) l->expectedRoot = document.id();

  const long liveBefore = CountedEvent::live;
  std::atomic<bool> stop{false};
  std::atomic<long> syncPosts{0}, asyncPosts{0}, listenersMade{0};
  std::vector<std::thread> threads;

  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        const ModelNode& node = *targets[static_cast<std::size_t>(i + t) % targets.size()];
        if (i % 7 == 0)
          postEvent(node, std::make_unique<NestingEvent>(), false);
        else
          postEvent(node, std::make_unique<CountedEvent>(), false);
        syncPosts.fetch_add(1, std::memory_order_relaxed);
      }
    });

  threads.emplace_back([&] {
    for (long i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      postEvent(*targets[static_cast<std::size_t>(i) % targets.size()], std::make_unique<CountedEvent>(), true);
      asyncPosts.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // keep the queue from growing without bound
    }
  });

  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        CountingListener passing((i + t) % 3);
        listenersMade.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
      }
    });

  std::vector<int> rootIds[2];
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      while (!stop.load(std::memory_order_relaxed)) {
        auto a = std::make_unique<ModelRoot>();
        auto b = std::make_unique<ModelRoot>();
        rootIds[t].push_back(a->id());
        rootIds[t].push_back(b->id());
        a.reset();
        b.reset();
      }
    });

  const auto end = Clock::now() + runFor;
  while (Clock::now() < end) juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
  stop = true;
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(test::drainMessageQueue());

  // Every event was freed exactly once.
  EXPECT_EQ(CountedEvent::live, liveBefore);
  // Every post reached each permanent listener exactly once.
  const long expected = syncPosts + asyncPosts + middle.nestedPosts;
  for (auto* l : {&early, &middle, &late}) {
    EXPECT_EQ(l->deliveries, expected);
    EXPECT_EQ(l->foreignPaths, 0);
    EXPECT_GE(l->onMessageThread, asyncPosts.load());
  }
  EXPECT_EQ(EventBus::relaysMade(), 1);
  EXPECT_GT(syncPosts, 0);
  EXPECT_GT(asyncPosts, 0);
  EXPECT_GT(listenersMade, 0);

  // Root ids: increasing within each thread (construction order) and unique.
  std::vector<int> all;
  for (const auto& ids : rootIds) {
    EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<int>()) == ids.end());
    all.insert(all.end(), ids.begin(), ids.end());
  }
  ASSERT_FALSE(all.empty());
  std::sort(all.begin(), all.end());
  EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end());
  EXPECT_LT(all.back(), ModelRoot().id());
}

}  // namespace
}  // namespace morvanta
