#pragma once

#include "runtime/ModelNode.h"

namespace juce {
class UndoManager;
}

namespace morvanta {

// The top of a model tree and the source of the root id in every ModelPath.
// Constructing a root enters it in the ModelRootRegistry with the next id
// (0 for the first root of the process, ids are never reused); destroying it
// removes it. Roots may be made and destroyed on any thread.
class ModelRoot : public ModelNode {
 public:
  ModelRoot();
  ~ModelRoot() override;

  int id() const { return id_; }

  // A root stays attached (false) for its whole life: a ModelHandle never
  // deletes a root.
  bool isUnattached() const override { return unattached_; }

  // Without an undo manager an action is performed and deleted at once; with
  // one it is handed over to the manager, which performs and keeps it.
  // No-op actions are deleted either way.
  void performAction(std::unique_ptr<ModelAction> action) override;
  // Starts a new transaction (with an empty name) in the undo manager, if any.
  void beginNewTransaction() override;

  // Not owned; none by default.
  void setUndoManager(juce::UndoManager* manager) { undoManager_ = manager; }
  juce::UndoManager* getUndoManager() const { return undoManager_; }

 private:
  const int id_;
  bool unattached_ = false;
  juce::UndoManager* undoManager_ = nullptr;
};

}  // namespace morvanta
