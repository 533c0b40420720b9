#pragma once

#include <juce_core/juce_core.h>

#include <memory>

#include "runtime/ModelObject.h"

namespace morvanta {

// A shared, reference-counted hold on a model object for work that finishes
// later on the message thread (deferred calls, dialogs). It tells whether the
// object still lives, and the last handle on an object that nobody adopted
// (isUnattached) deletes it. An object that is attached, or that another
// handle still holds, is left alone; roots are always attached.
//
// Handles share the object's self cells: the first handle made on an object
// makes them, later ones reuse them. Make and destroy handles on the message
// thread.
class ModelHandle : public juce::ReferenceCountedObject {
 public:
  using Ptr = juce::ReferenceCountedObjectPtr<ModelHandle>;

  explicit ModelHandle(ModelObject& object);
  ~ModelHandle() override;

  // The object while it lives, else null.
  ModelObject* get() const;
  template <typename T>
  T* getAs() const {
    return dynamic_cast<T*>(get());
  }
  bool isAlive() const { return !lifeCell_.expired(); }

 private:
  std::shared_ptr<ModelObject::SelfCell> objectCell_;
  std::weak_ptr<ModelObject::SelfCell> lifeCell_;
};

}  // namespace morvanta
