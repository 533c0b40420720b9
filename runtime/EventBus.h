#pragma once

// The event bus
// -------------
// Model objects announce every change by posting a small event object for
// themselves: postEvent(node, event, async). The bus builds the node's
// ModelPath (where it sits below its root), then
//  - drops the event when the node hangs below no root (nobody is told);
//  - otherwise, synchronously, calls every ModelListener on the posting thread
//    (kind 2 first, then kind 1, then kind 0, each in order of registration)
//    and deletes the event afterwards; a handler may post again, and that
//    nested delivery finishes before the handler's own call returns;
//  - or, asynchronously, wraps a copy of the path and the event in a message
//    for the message thread, where it is delivered the same way with the path
//    as it was at posting time.
// Every poster passes async = false, except notifications that may arrive off
// the message thread (the probe parameters), which pass true exactly when they
// are not on it.
//
// Deliveries are the readers of one ModelReadWriteLock and listener
// registrations its writers: deliveries run side by side (on several threads
// and nested), while registering or removing a listener waits until no
// delivery runs. A listener that has been removed is never called again by a
// synchronous delivery (see ModelListener.h for listeners made or destroyed
// while other threads deliver). An exception thrown by a handler ends the
// delivery (later listeners are not called) and reaches the poster; the event
// is freed all the same. An asynchronous event whose message is discarded
// undelivered (at shutdown) is freed with the message.

#include <memory>

#include "runtime/ModelListener.h"
#include "runtime/ModelPath.h"

namespace morvanta {

class ModelNode;

// The path of `node`: see ModelPath.
ModelPath buildModelPath(const ModelNode& node);

// Takes ownership of `event` and delivers it for `node` (see above).
void postEvent(const ModelNode& node, std::unique_ptr<ModelChangeEvent> event, bool async);

class EventBus {
 public:
  EventBus() = delete;

  // Delivers `event` for `path` now, or queues it for the message thread.
  static void dispatch(const ModelPath& path, std::unique_ptr<ModelChangeEvent> event, bool async);

  // How many message-thread relays were made in this process (0 before the
  // first asynchronous post, 1 after it).
  static int relaysMade();

 private:
  friend class ModelListener;
  static void addListener(ModelListener& listener, int kind);
  static void removeListener(ModelListener& listener, int kind);
};

}  // namespace morvanta
