/*
 * Checks when giving up the last ModelHandle on a model object deletes that object and when the
 * object is left to its owner. An object without a parent goes with its last handle, while a child
 * in a tree or a root stays. In every test the probe's destructor sets a bool declared before the
 * probe, so the flag can still be written and read once the object is gone.
 */
#include <gtest/gtest.h>

#include "runtime/ModelHandle.h"
#include "runtime/TestTree.h"

namespace morvanta {
namespace {

using test::DestructionProbe;
using test::TreeNode;
using ProbeRoot = test::DestructionProbeOf<ModelRoot>;

TEST(ModelHandle, OfTwoHandlesOnAnUnattachedObjectOnlyTheLastDeletesIt) {
  bool destroyed = false;
  // No delete follows, because the handles own the unattached probe: clearing the second one frees
  // it.
  auto* object = new DestructionProbe(destroyed);
  ModelHandle::Ptr first = new ModelHandle(*object);
  ModelHandle::Ptr second = new ModelHandle(*object);
  // The second handle reuses the self cells, so the first still sees the object.
  EXPECT_TRUE(first->isAlive());
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(second->getAs<DestructionProbe>(), object);

  first = nullptr;
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(second->isAlive());
  second = nullptr;
  EXPECT_TRUE(destroyed);
}

TEST(ModelHandle, CopiesOfOneHandleCountAsOneHold) {
  bool destroyed = false;
  ModelHandle::Ptr handle = new ModelHandle(*new DestructionProbe(destroyed));
  // Copies the pointer and not the handle, so both names share one ModelHandle.
  ModelHandle::Ptr copy = handle;
  handle = nullptr;
  EXPECT_FALSE(destroyed);
  copy = nullptr;
  EXPECT_TRUE(destroyed);
}

TEST(ModelHandle, AnAttachedObjectIsNeverDeleted) {
  bool destroyed = false;
  TreeNode parent;
  auto& child = parent.add(0, std::make_unique<DestructionProbe>(destroyed));
  ModelHandle::Ptr handle = new ModelHandle(child);
  handle = nullptr;
  EXPECT_FALSE(destroyed);

  // A root (a document) is always attached.
  bool rootDestroyed = false;
  auto root = std::make_unique<ProbeRoot>(rootDestroyed);
  ModelHandle::Ptr onRoot = new ModelHandle(*root);
  onRoot = nullptr;
  EXPECT_FALSE(rootDestroyed);
}

TEST(ModelHandle, AHandleOutlivingItsObjectSeesItGone) {
  bool destroyed = false;
  auto parent = std::make_unique<TreeNode>();
  auto& child = parent->add(0, std::make_unique<DestructionProbe>(destroyed));
  ModelHandle::Ptr handle = new ModelHandle(child);
  parent.reset();  // deletes the child
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(handle->isAlive());
  EXPECT_EQ(handle->get(), nullptr);
  EXPECT_EQ(handle->getAs<DestructionProbe>(), nullptr);
  handle = nullptr;  // touches nothing of the object
}

TEST(ModelHandle, AnObjectAdoptedAfterTheHandleWasMadeIsLeftAlone) {
  bool destroyed = false;
  auto probe = std::make_unique<DestructionProbe>(destroyed);
  // The unique_ptr and the handle would both delete the probe now, so the parent has to adopt it
  // before the handle goes.
  ModelHandle::Ptr handle = new ModelHandle(*probe);
  TreeNode parent;
  parent.add(0, std::move(probe));
  handle = nullptr;
  EXPECT_FALSE(destroyed);
}

}  // namespace
}  // namespace morvanta
