/*
 * Gives tree nodes their default behaviour and the shared steps for copying and resetting a
 * subtree. A clone recurses through cloneChildrenFrom(), which binds only after the children are
 * in place.
 */
#include "engine/modules/GraphNode.h"

#include "engine/modules/ParameterStore.h"

namespace morvanta {

GraphNode::GraphNode(ComputeBackend* context) : context_(context) {}

GraphNode::~GraphNode() {
  while (!children.empty()) children.pop_back();
}

std::unique_ptr<GraphNode> GraphNode::clone(ParameterStore*) const { return nullptr; }

void GraphNode::reset() { resetChildren(); }

bool GraphNode::bindChildren() { return true; }

bool GraphNode::cloneChildrenFrom(const GraphNode& source, ParameterStore* targetStore) {
  bool allCloned = true;
  children.reserve(children.size() + source.children.size());
  for (const auto& sourceChild : source.children) {
    std::unique_ptr<GraphNode> copy = sourceChild ? sourceChild->clone(targetStore) : nullptr;
    if (!copy) allCloned = false;
    // A failed copy is still appended as null, so later children keep the positions that
    // bindChildren() looks them up by; the result is false either way.
    children.push_back(std::move(copy));
  }
  const bool bound = bindChildren();
  return allCloned && bound;
}

void GraphNode::resetChildren() {
  for (auto& child : children)
    if (child) child->reset();
}

ComputeBackend* GraphNode::cloneContext(ParameterStore* targetStore) const {
  return targetStore != nullptr ? targetStore->backend() : context_;
}

}  // namespace morvanta
