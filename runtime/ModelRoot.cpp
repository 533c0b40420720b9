/*
 * Ends the upward chain of a tree: actions and transactions go to the undo manager if one is set;
 * otherwise the action runs here.
 */
#include "runtime/ModelRoot.h"

#include <juce_data_structures/juce_data_structures.h>

#include "runtime/ModelAction.h"
#include "runtime/ModelRootRegistry.h"

namespace morvanta {

ModelRoot::ModelRoot() : id_(ModelRootRegistry::enter(*this)) {}

ModelRoot::~ModelRoot() { ModelRootRegistry::leave(*this); }

void ModelRoot::performAction(std::unique_ptr<ModelAction> action) {
  if (action == nullptr || action->isNoOp()) return;
  if (undoManager_ != nullptr) {
    // release() because the manager takes ownership and deletes the action itself.
    undoManager_->perform(action.release());
    return;
  }
  action->perform();
}

void ModelRoot::beginNewTransaction() {
  if (undoManager_ != nullptr) undoManager_->beginNewTransaction(juce::String());
}

}  // namespace morvanta
