#pragma once

// The processing tree
// -------------------
// Every object of the engine's processing tree is a GraphNode: it owns its
// children in order and carries the compute back end (its context) that
// creates its tensors. The model builder creates each node from its factory,
// appends its children in model-file order and calls bindChildren() once;
// a node whose bind answered false must not be processed.
//
// bindChildren() checks the number of children, then each child by position
// with a checked cast, and keeps typed pointers (or the tensors the children
// hold). Structural failures are answers (null, false), never exceptions.
//
// clone(targetStore) deep-copies a subtree: the copy's context is the target
// store's back end (or the source's context without a store), configuration
// is copied, start-of-stream state is not, and the children are cloned and
// bound through cloneChildrenFrom(). Every override ends with finishClone(),
// which discards a copy whose children could not all be cloned and bound.
//
// Trees take no locks: one thread drives one tree at a time, and work on
// several threads uses separate clones.

#include <memory>
#include <string>
#include <vector>

namespace morvanta {

class ComputeBackend;
class ParameterStore;

class GraphNode {
 public:
  explicit GraphNode(ComputeBackend* context);
  GraphNode(const GraphNode&) = delete;
  GraphNode& operator=(const GraphNode&) = delete;
  // Destroys the children from the last to the first.
  virtual ~GraphNode();

  // An independent copy of this node and its subtree, or null. Default: null
  // (a class without an override cannot be cloned).
  virtual std::unique_ptr<GraphNode> clone(ParameterStore* targetStore) const;
  // Back to the start-of-stream state. Default: resets the children in order.
  virtual void reset();
  // Checks and takes up the children; default: accepts any.
  virtual bool bindChildren();

  // Clones every child of `source` in order onto this node and binds. Answers
  // false when a child could not be cloned or the bind fails.
  bool cloneChildrenFrom(const GraphNode& source, ParameterStore* targetStore);
  // Calls reset() on every child in order.
  void resetChildren();

  ComputeBackend* context() const { return context_; }
  std::size_t childCount() const { return children.size(); }
  GraphNode* child(std::size_t i) const { return children[i].get(); }

  // Set by the model builder; clone does not copy it.
  std::string name;
  // Owned children, in model-file order.
  std::vector<std::unique_ptr<GraphNode>> children;

 protected:
  // The context a clone gets: the target store's back end, else this node's.
  ComputeBackend* cloneContext(ParameterStore* targetStore) const;

  // The last step of every clone override: clones the children onto `copy`
  // and binds it; a copy that fails is destroyed and null returned.
  template <typename T>
  std::unique_ptr<GraphNode> finishClone(std::unique_ptr<T> copy, ParameterStore* targetStore) const {
    if (!copy || !copy->cloneChildrenFrom(*this, targetStore)) return nullptr;
    return copy;
  }

 private:
  ComputeBackend* context_;
};

}  // namespace morvanta
