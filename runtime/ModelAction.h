#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace morvanta {

// An undoable change handed to ModelNode::performAction. An action whose
// isNoOp answers true is deleted without being performed.
class ModelAction : public juce::UndoableAction {
 public:
  virtual bool isNoOp() const { return false; }
};

}  // namespace morvanta
