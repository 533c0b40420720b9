/*
 * Keeps a listener's registration with the event bus in step with its lifetime. All constructors
 * pass through the deferred one, so a bad kind is rejected before anything is registered, and
 * registered_ lets the destructor follow an earlier stopListening() without removing twice.
 */
#include "runtime/ModelListener.h"

#include "engine/tensor/EngineCheck.h"
#include "runtime/EventBus.h"

namespace morvanta {

ModelListener::ModelListener() : ModelListener(1) {}

ModelListener::ModelListener(int kind) : ModelListener(kind, Deferred{}) { startListening(); }

ModelListener::ModelListener(int kind, Deferred) : kind_(kind) {
  ENGINE_CHECK(kind >= 0 && kind <= 2, "ModelListener kind must be 0, 1 or 2");
}

ModelListener::~ModelListener() { stopListening(); }

void ModelListener::startListening() {
  if (registered_) return;
  EventBus::addListener(*this, kind_);
  registered_ = true;
}

void ModelListener::stopListening() {
  if (!registered_) return;
  EventBus::removeListener(*this, kind_);
  registered_ = false;
}

}  // namespace morvanta
