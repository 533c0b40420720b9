#pragma once

#include <memory>

#include "runtime/ModelObject.h"

namespace morvanta {

class ModelAction;

// A node of a model tree: see ModelObject.h for the rules of the tree.
class ModelNode : public ModelObject {
 public:
  ModelNode() = default;

  // True when the node has no parent.
  bool isUnattached() const override;

  // Set by the container that adopts the node; never cleared.
  virtual void setParent(ModelNode* parent);
  virtual ModelNode* getParent() const;

  // Where a child sits: its index within the child list that holds it, and
  // which of this node's child lists that is (0, 1, ...). A leaf answers 0;
  // containers answer -1 for an object that is not their child.
  virtual int indexOfChild(const ModelNode* child) const;
  virtual int listOfChild(const ModelNode* child) const;
  // The child at `index` of child list `list`, or null (also for any index or
  // list out of range). A leaf answers null.
  virtual ModelNode* getChild(int index, int list) const;

  // Takes ownership of the action: a node with a parent hands it up; a node
  // at the top of its chain performs it (unless it is a no-op) and deletes it.
  virtual void performAction(std::unique_ptr<ModelAction> action);
  // Forwarded up to the root, which starts a new undo transaction.
  virtual void beginNewTransaction();

 private:
  ModelNode* parent_ = nullptr;
};

}  // namespace morvanta
