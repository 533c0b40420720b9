#include "runtime/EventBus.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "engine/tensor/EngineCheck.h"
#include "runtime/ModelNode.h"
#include "runtime/ModelReadWriteLock.h"
#include "runtime/ModelRoot.h"

namespace morvanta {
namespace {

// The queued form of an asynchronous post: the path as it was at posting
// time and the event, which the relay hands on to a synchronous delivery. A
// message that is discarded undelivered frees its event.
class AsyncModelEvent : public juce::Message {
 public:
  AsyncModelEvent(const ModelPath& path, std::unique_ptr<ModelChangeEvent> event)
      : path_(path), event_(std::move(event)) {}

  const ModelPath& path() const { return path_; }
  // The message queue hands messages over as const; the event is taken out
  // exactly once, by the relay.
  std::unique_ptr<ModelChangeEvent> takeEvent() const { return std::move(event_); }

 private:
  const ModelPath path_;
  mutable std::unique_ptr<ModelChangeEvent> event_;
};

std::atomic<int> relayCount{0};

// Receives the asynchronous posts on the message thread.
class ModelEventRelay : public juce::MessageListener {
 public:
  ModelEventRelay() { relayCount.fetch_add(1, std::memory_order_relaxed); }

  void handleMessage(const juce::Message& message) override {
    if (const auto* queued = dynamic_cast<const AsyncModelEvent*>(&message))
      EventBus::dispatch(queued->path(), queued->takeEvent(), false);
  }
};

struct BusData {
  ModelReadWriteLock lock;
  // Indexed by listener kind.
  std::vector<ModelListener*> listeners[3];
  std::once_flag relayOnce;
  std::unique_ptr<ModelEventRelay> relay;
};

// Made on first use, destroyed at exit; the relay goes with it, after which
// queued messages find no recipient and are dropped.
BusData& bus() {
  static BusData instance;
  return instance;
}

// How many deliveries the current thread is inside. Registering a listener
// while it is above 0 would wait for this thread's own read section.
thread_local int deliveryDepth = 0;

class DeliveryScope {
 public:
  explicit DeliveryScope(ModelReadWriteLock& lock) : read_(lock) { ++deliveryDepth; }
  ~DeliveryScope() { --deliveryDepth; }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;

 private:
  ScopedModelRead read_;
};

void checkNotDelivering() {
  ENGINE_CHECK(deliveryDepth == 0, "ModelListener created or destroyed during a delivery on the same thread");
}

}  // namespace

ModelPath buildModelPath(const ModelNode& node) {
  ModelPath path;
  const ModelNode* level = &node;
  for (;;) {
    if (const auto* root = dynamic_cast<const ModelRoot*>(level)) {
      path.indices.push_back(root->id());
      path.lists.push_back(0);
      return path;
    }
    const ModelNode* parent = level->getParent();
    if (parent == nullptr) {
      path.reachesRoot = false;
      path.detached = true;
      return path;
    }
    // Walking upward appends the levels leaf first.
    path.indices.push_back(parent->indexOfChild(level));
    path.lists.push_back(parent->listOfChild(level));
    level = parent;
  }
}

void postEvent(const ModelNode& node, std::unique_ptr<ModelChangeEvent> event, bool async) {
  const ModelPath path = buildModelPath(node);
  if (path.detached) return;  // the event is freed here and reaches nobody
  EventBus::dispatch(path, std::move(event), async);
}

void EventBus::dispatch(const ModelPath& path, std::unique_ptr<ModelChangeEvent> event, bool async) {
  if (event == nullptr) return;
  auto& b = bus();
  const DeliveryScope delivery(b.lock);
  if (async) {
    std::call_once(b.relayOnce, [&b] { b.relay = std::make_unique<ModelEventRelay>(); });
    // The message queue takes the message (and the event in it) over, also
    // when it cannot be posted.
    b.relay->postMessage(new AsyncModelEvent(path, std::move(event)));
    return;
  }
  for (const int kind : {2, 1, 0}) {
    const auto& list = b.listeners[kind];
    for (std::size_t i = 0; i < list.size(); ++i) {
      const ModelPath copy = path;
      list[i]->handleModelEvent(copy, *event);
    }
  }
}

int EventBus::relaysMade() { return relayCount.load(std::memory_order_relaxed); }

void EventBus::addListener(ModelListener& listener, int kind) {
  checkNotDelivering();
  auto& b = bus();
  const ScopedModelWrite write(b.lock);
  b.listeners[kind].push_back(&listener);
}

void EventBus::removeListener(ModelListener& listener, int kind) {
  checkNotDelivering();
  auto& b = bus();
  const ScopedModelWrite write(b.lock);
  auto& list = b.listeners[kind];
  list.erase(std::remove(list.begin(), list.end(), &listener), list.end());
}

}  // namespace morvanta
