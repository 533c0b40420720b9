#include "runtime/ModelHandle.h"

namespace morvanta {

ModelHandle::ModelHandle(ModelObject& object) {
  if (object.lifeCell_ == nullptr) {
    object.objectCell_ = std::make_shared<ModelObject::SelfCell>(&object);
    object.lifeCell_ = std::make_shared<ModelObject::SelfCell>(&object);
  }
  objectCell_ = object.objectCell_;
  lifeCell_ = object.lifeCell_;
}

ModelHandle::~ModelHandle() {
  // The object owns the life cell alone, and its object cell is shared by the
  // object and this handle only: this is the last handle. Delete the object
  // when no container holds it.
  if (!lifeCell_.expired() && lifeCell_.use_count() == 1 && objectCell_.use_count() == 2) {
    ModelObject* object = *objectCell_;
    if (object->isUnattached()) delete object;
  }
}

ModelObject* ModelHandle::get() const { return isAlive() ? *objectCell_ : nullptr; }

}  // namespace morvanta
