#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

#include "runtime/ModelAction.h"
#include "runtime/ModelNode.h"
#include "runtime/TestTree.h"

namespace morvanta {
namespace {

using test::TreeNode;
using test::TreeRoot;

struct ActionLog {
  int performed = 0;
  int undone = 0;
  bool deleted = false;
};

class LoggingAction : public ModelAction {
 public:
  LoggingAction(ActionLog& log, bool noOp) : log_(log), noOp_(noOp) {}
  ~LoggingAction() override { log_.deleted = true; }
  bool perform() override { return ++log_.performed > 0; }
  bool undo() override { return ++log_.undone > 0; }
  bool isNoOp() const override { return noOp_; }

 private:
  ActionLog& log_;
  bool noOp_;
};

struct PerformCase {
  const char* name;
  bool belowRoot;    // the chain ends at a root (else at a parentless node)
  bool atRoot;       // the action is given to the root itself (else to a leaf three levels down)
  bool undoManager;  // the root has one
  bool noOp;
  int performed;  // expected right after performAction
  bool deleted;   // expected right after performAction
};

// Test names carry the case name; print only that.
void PrintTo(const PerformCase& c, std::ostream* os) { *os << c.name; }

class PerformAction : public testing::TestWithParam<PerformCase> {};

TEST_P(PerformAction, RoutesOwnershipAndPerformsOnce) {
  const PerformCase& c = GetParam();
  ActionLog log;
  juce::UndoManager manager;
  TreeRoot root;
  TreeNode detachedTop;
  if (c.undoManager) root.setUndoManager(&manager);

  ModelNode* target = &root;
  if (!c.atRoot) {
    TreeNode& top = c.belowRoot ? root.add(0) : detachedTop.add(0);
    target = &top.add(1).add(0);
  }
  target->performAction(std::make_unique<LoggingAction>(log, c.noOp));
  EXPECT_EQ(log.performed, c.performed);
  EXPECT_EQ(log.deleted, c.deleted);

  if (c.undoManager && !c.noOp) {
    // The manager kept the action: it can be undone and is deleted with the history.
    EXPECT_TRUE(manager.undo());
    EXPECT_EQ(log.undone, 1);
    manager.clearUndoHistory();
    EXPECT_TRUE(log.deleted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PerformAction,
    testing::Values(PerformCase{"DeepNodeWithoutRootPerformsAndDeletes", false, false, false, false, 1, true},
                    PerformCase{"DeepNodeWithoutRootDropsANoOp", false, false, false, true, 0, true},
                    PerformCase{"DeepNodeBelowRootPerformsAndDeletes", true, false, false, false, 1, true},
                    PerformCase{"DeepNodeBelowRootDropsANoOp", true, false, false, true, 0, true},
                    PerformCase{"RootPerformsAndDeletes", true, true, false, false, 1, true},
                    PerformCase{"RootDropsANoOp", true, true, false, true, 0, true},
                    PerformCase{"RootHandsOverToItsUndoManager", true, true, true, false, 1, false},
                    PerformCase{"DeepNodeHandsOverToTheRootsUndoManager", true, false, true, false, 1, false},
                    PerformCase{"RootWithUndoManagerDropsANoOp", true, true, true, true, 0, true}),
    [](const testing::TestParamInfo<PerformCase>& p) { return std::string(p.param.name); });

TEST(ModelNode, BeginNewTransactionReachesTheRootsUndoManager) {
  ActionLog first, second;
  juce::UndoManager manager;
  TreeRoot root;
  root.setUndoManager(&manager);
  TreeNode& leaf = root.add(0).add(0);

  leaf.performAction(std::make_unique<LoggingAction>(first, false));
  leaf.beginNewTransaction();
  leaf.performAction(std::make_unique<LoggingAction>(second, false));
  // Two transactions: one undo takes back only the second action.
  EXPECT_TRUE(manager.undo());
  EXPECT_EQ(second.undone, 1);
  EXPECT_EQ(first.undone, 0);
}

TEST(ModelNode, BaseAnswersAndParent) {
  TreeNode parent;
  ModelNode& leaf = parent.add(0, std::make_unique<ModelNode>());
  EXPECT_TRUE(parent.isUnattached());
  EXPECT_FALSE(leaf.isUnattached());
  EXPECT_EQ(leaf.getParent(), &parent);
  EXPECT_EQ(leaf.indexOfChild(&parent), 0);
  EXPECT_EQ(leaf.listOfChild(&parent), 0);
  EXPECT_EQ(leaf.getChild(0, 0), nullptr);
  leaf.beginNewTransaction();  // no root above: nothing happens
}

}  // namespace
}  // namespace morvanta
