#pragma once

// The model tree
// --------------
// The user's workspace (the voice document with its voice map state, voice
// sources and waypoints) and the settings store are trees of model objects.
//
// - ModelObject: anything a ModelHandle can hold. It owns two "self cells"
//   (heap slots holding its own address), made when the first handle is made
//   on it, so that deferred work can tell whether the object still lives.
// - ModelNode: a node of a tree. It knows its parent (set by the container
//   that adopts it; containers own and delete their children) and answers
//   where each of its children sits: which child list (listOfChild) and which
//   index in it (indexOfChild). The event bus turns those answers into the
//   ModelPath of a change event.
// - ModelRoot: the top of a tree. Every live root is listed in the
//   process-wide ModelRootRegistry under a sequential id that is never reused;
//   the id is the last element of every path below the root.
//
// Model objects change only through setters that compare, store and then post
// one change event per changed value (see EventBus.h). Undoable actions go
// through performAction, which hands them up to the root.

#include <memory>

namespace morvanta {

class ModelHandle;

class ModelObject {
 public:
  ModelObject() = default;
  // Self cells belong to one object: copies start without them.
  ModelObject(const ModelObject&) = delete;
  ModelObject& operator=(const ModelObject&) = delete;
  // Releases the self cells; handles that outlive the object see it expired.
  virtual ~ModelObject();

  // True when nothing owns the object any more (a node without a parent);
  // the last ModelHandle on an unattached object deletes it.
  virtual bool isUnattached() const = 0;

 private:
  friend class ModelHandle;
  // A heap slot that holds this object's address.
  using SelfCell = ModelObject*;

  std::shared_ptr<SelfCell> objectCell_;  // shared with every handle
  std::shared_ptr<SelfCell> lifeCell_;    // owned by the object alone; handles keep weak references
};

}  // namespace morvanta
