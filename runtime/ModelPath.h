#pragma once

#include <vector>

namespace morvanta {

// Where a model node sits below its root, leaf first. For a node that hangs
// below a root, `indices` holds the node's index in its parent, then the
// parent's index in the grandparent, and so on, and ends with the root's id;
// `lists` holds which child list holds each level and ends with 0 (the
// root's place). A source at index 3 of the voice map state (child 0 of the
// document) of the document with id 7 has indices 3, 0, 7 and lists 0, 0, 0.
//
// A chain that ends at a parentless node that is no root is `detached`: its
// lists hold the levels below that node only, and nothing is delivered for it.
struct ModelPath {
  std::vector<int> indices;
  std::vector<int> lists;
  bool reachesRoot = true;
  bool detached = false;

  // The root id (the last index), or -1 for a detached or empty path.
  int rootId() const { return detached || indices.empty() ? -1 : indices.back(); }

  bool operator==(const ModelPath&) const = default;
};

}  // namespace morvanta
