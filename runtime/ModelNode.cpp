/*
 * Gives model nodes their parent link and plain defaults for the child queries. Actions and
 * transactions climb the parent chain to the root.
 */
#include "runtime/ModelNode.h"

#include "runtime/ModelAction.h"

namespace morvanta {

bool ModelNode::isUnattached() const { return parent_ == nullptr; }

void ModelNode::setParent(ModelNode* parent) { parent_ = parent; }

ModelNode* ModelNode::getParent() const { return parent_; }

int ModelNode::indexOfChild(const ModelNode*) const { return 0; }

int ModelNode::listOfChild(const ModelNode*) const { return 0; }

ModelNode* ModelNode::getChild(int, int) const { return nullptr; }

// Ownership moves up with the action. A node without a parent performs it directly, ignores the
// result and deletes it on return, keeping nothing to undo.
void ModelNode::performAction(std::unique_ptr<ModelAction> action) {
  if (action == nullptr) return;
  if (parent_ != nullptr) {
    parent_->performAction(std::move(action));
    return;
  }
  if (!action->isNoOp()) action->perform();
}

void ModelNode::beginNewTransaction() {
  if (parent_ != nullptr) parent_->beginNewTransaction();
}

}  // namespace morvanta
