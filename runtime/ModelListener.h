#pragma once

#include <juce_events/juce_events.h>

#include "runtime/ModelPath.h"

namespace morvanta {

// Every change event of the model is a juce::Message subclass (the message
// base serves only as a polymorphic, heap-allocated object here). Listeners
// tell events apart by dynamic type.
using ModelChangeEvent = juce::Message;

// A receiver of model change events. The constructor registers the listener
// with the event bus and the destructor removes it; both wait until no
// delivery is running. Listeners are called in the order of their kind, 2
// first, then 1, then 0, each kind in order of registration; the kind is
// fixed for the listener's life (1 unless a derived class asks otherwise).
//
// Registering in the base constructor means that a delivery running on
// another thread could reach the listener before the derived constructor has
// finished (or, in the destructor, after the derived part is gone). That
// cannot happen to a listener made and destroyed on the thread that posts
// synchronously, which in this program is the message thread. A listener made
// or destroyed on another thread while synchronous deliveries may run asks
// for deferred registration instead: it calls startListening() as the last
// step of its constructor and stopListening() as the first step of its
// destructor.
//
// A handler must not construct or destroy a registered ModelListener on its
// own thread: that would wait for its own delivery forever, so the process
// ends with a message instead.
//
// Derived classes that are not deleted through a pointer to a further base
// are best declared final (the destructor here is protected and not virtual).
class ModelListener {
 public:
  ModelListener(const ModelListener&) = delete;
  ModelListener& operator=(const ModelListener&) = delete;

  // Called with the path of the node the event was posted for (a fresh copy
  // per listener) and the event, which stays owned by the bus: do not keep a
  // pointer to it beyond the call. Synchronous posts are delivered on the
  // posting thread, possibly on several threads at once.
  virtual void handleModelEvent(const ModelPath& path, const ModelChangeEvent& event) = 0;

  int listenerKind() const { return kind_; }

 protected:
  struct Deferred {};

  // Registers as a kind-1 listener.
  ModelListener();
  // Registers in the list of `kind` (0, 1 or 2).
  explicit ModelListener(int kind);
  // Of `kind`, but registered only by startListening().
  ModelListener(int kind, Deferred);
  // Removes the listener if it is still registered. Not virtual: a listener
  // is never deleted through this base.
  ~ModelListener();

  // Registers (deferred listeners) and removes the listener; each does
  // nothing when the listener already is in that state. Call them on the
  // thread that owns the listener.
  void startListening();
  void stopListening();

 private:
  const int kind_;
  bool registered_ = false;
};

}  // namespace morvanta
