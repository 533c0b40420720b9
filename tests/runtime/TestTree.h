#pragma once

// Small model trees for the tests of the model base and the bus: a container
// with two owned child lists, as a plain node or as a root.

#include <memory>
#include <vector>

#include "runtime/ModelRoot.h"

namespace morvanta::test {

template <typename Base>
class Tree : public Base {
 public:
  // Adopts `child` at the end of child list `list` (0 or 1) and answers it.
  template <typename Node>
  Node& add(int list, std::unique_ptr<Node> child) {
    Node& added = *child;
    child->setParent(this);
    lists_[list].push_back(std::move(child));
    return added;
  }
  template <typename Node = Tree<ModelNode>>
  Node& add(int list) {
    return add(list, std::make_unique<Node>());
  }
  // Removes and deletes child `index` of list `list`.
  void remove(int list, int index) { lists_[list].erase(lists_[list].begin() + index); }

  int indexOfChild(const ModelNode* child) const override {
    for (const auto& list : lists_)
      for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == child) return static_cast<int>(i);
    return -1;
  }
  int listOfChild(const ModelNode* child) const override {
    for (int l = 0; l < 2; ++l)
      for (const auto& c : lists_[l])
        if (c.get() == child) return l;
    return -1;
  }
  ModelNode* getChild(int index, int list) const override {
    if (list < 0 || list > 1 || index < 0 || index >= static_cast<int>(lists_[list].size())) return nullptr;
    return lists_[list][static_cast<std::size_t>(index)].get();
  }

 private:
  std::vector<std::unique_ptr<ModelNode>> lists_[2];
};

using TreeNode = Tree<ModelNode>;
using TreeRoot = Tree<ModelRoot>;

// A model object that tells when it is destroyed.
template <typename Base>
class DestructionProbeOf : public Base {
 public:
  explicit DestructionProbeOf(bool& destroyed) : destroyed_(destroyed) {}
  ~DestructionProbeOf() override { destroyed_ = true; }

 private:
  bool& destroyed_;
};

using DestructionProbe = DestructionProbeOf<ModelNode>;

}  // namespace morvanta::test
