/*
 * Checks how a node tree copies itself: a clone is a separate tree, already bound and ready to
 * process, and one child that cannot be cloned makes the whole result null. Containers are filled
 * by hand, and bindChildren() has to succeed before they process anything. A null store keeps the
 * copy on the source's back end, while a given store moves the copy and its children to that
 * store's back end. Each test declares its back ends before the nodes that point to them, so the
 * nodes are destroyed first.
 */
#include <gtest/gtest.h>

#include "engine/modules/AuxiliaryNode.h"
#include "engine/modules/EmptyNode.h"
#include "engine/modules/GroupNode.h"
#include "engine/modules/ParameterStore.h"
#include "engine/modules/SequentialNode.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "support/ProbeLayer.h"

namespace morvanta {
namespace {

using test::ProbeLayer;

// A layer that cannot be cloned (no override).
class Uncloneable : public LayerNode {
 public:
  using LayerNode::LayerNode;
};

// Counts resets and binds, and accepts any children.
class Watcher : public GraphNode {
 public:
  using GraphNode::GraphNode;
  // The copy starts from a fresh Watcher and the counter is not passed on, so it holds 0 resets
  // whatever the source has counted.
  std::unique_ptr<GraphNode> clone(ParameterStore* store) const override {
    return finishClone(std::make_unique<Watcher>(cloneContext(store)), store);
  }
  void reset() override {
    ++resets;
    GraphNode::reset();
  }
  int resets = 0;
};

TEST(CloneProtocol, AClassWithoutOverrideAndItsParentsGiveNull) {
  PortableBackend backend;
  Uncloneable lone(&backend);
  EXPECT_EQ(lone.clone(nullptr), nullptr);

  SequentialNode parent(&backend);
  parent.children.push_back(std::make_unique<ProbeLayer>(&backend));
  // The ProbeLayer before it can be cloned, so the null result has to come from this second child.
  parent.children.push_back(std::make_unique<Uncloneable>(&backend));
  ASSERT_TRUE(parent.bindChildren());
  EXPECT_EQ(parent.clone(nullptr), nullptr);

  // Even a parent that accepts any children refuses a copy with a hole.
  GroupNode group(&backend);
  group.children.push_back(std::make_unique<Uncloneable>(&backend));
  EXPECT_EQ(group.clone(nullptr), nullptr);
}

TEST(CloneProtocol, AContainerClonesEveryChildAndRebindsTheCopy) {
  PortableBackend backend, other;
  SequentialNode chain(&backend);
  chain.name = "chain";
  // After the context come latency, stride numerator, stride denominator, the in-place flag and
  // the amount added to each value.
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 3, 2, 1, false, 1.0f));
  chain.children.push_back(std::make_unique<ProbeLayer>(&backend, 5, 1, 2, false, 2.0f));
  ASSERT_TRUE(chain.bindChildren());

  auto copy = chain.clone(nullptr);
  ASSERT_NE(copy, nullptr);
  auto& seq = dynamic_cast<SequentialNode&>(*copy);
  // The name stays with the source: "chain" does not reach the copy.
  EXPECT_TRUE(seq.name.empty());
  EXPECT_EQ(seq.context(), &backend);
  ASSERT_EQ(seq.children.size(), 2u);
  EXPECT_NE(seq.children[0].get(), chain.children[0].get());
  EXPECT_EQ(seq.latency(), 13);  // bound: the timing comes from the copied children

  TensorList input, a, b;
  resizeTensorList(input, &backend, 2, 3);
  for (std::size_t i = 0; i < 2; ++i) input[i].zero();
  chain.process(a, input);
  seq.process(b, input);
  EXPECT_EQ(a[1].toVector(), b[1].toVector());

  // With a target store the copies take that store's back end as context.
  ParameterStore store(&other);
  auto moved = chain.clone(&store);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->context(), &other);
  EXPECT_EQ(moved->children[1]->context(), &other);
}

TEST(CloneProtocol, GroupEmptyAndAuxiliaryNodesCloneResetAndAcceptAnyChildren) {
  PortableBackend backend;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind == 0 ? "GroupNode" : kind == 1 ? "EmptyNode" : "AuxiliaryNode");
    std::unique_ptr<GraphNode> node;
    if (kind == 0) node = std::make_unique<GroupNode>(&backend);
    if (kind == 1) node = std::make_unique<EmptyNode>(&backend);
    if (kind == 2) node = std::make_unique<AuxiliaryNode>(&backend);
    node->children.push_back(std::make_unique<Watcher>(&backend));
    node->children.push_back(std::make_unique<ProbeLayer>(&backend));
    node->children.push_back(std::make_unique<GroupNode>(&backend));
    EXPECT_TRUE(node->bindChildren());

    node->reset();
    EXPECT_EQ(static_cast<Watcher&>(*node->children[0]).resets, 1);

    auto copy = node->clone(nullptr);
    ASSERT_NE(copy, nullptr);
    // typeid on the dereferenced pointers compares the dynamic types, so a copy made as some base
    // class would fail here.
    EXPECT_EQ(typeid(*copy), typeid(*node));
    ASSERT_EQ(copy->children.size(), 3u);
    EXPECT_NE(dynamic_cast<Watcher*>(copy->children[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<ProbeLayer*>(copy->children[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<GroupNode*>(copy->children[2].get()), nullptr);
    // The source's Watcher already stands at 1, so a 0 shows that the copy did not inherit the
    // count.
    EXPECT_EQ(static_cast<Watcher&>(*copy->children[0]).resets, 0);
  }
}

}  // namespace
}  // namespace morvanta
