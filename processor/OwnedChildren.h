#pragma once

// Helpers for the owned child lists of the document's containers.

#include <memory>
#include <vector>

namespace morvanta {

class ModelNode;

// The index of `child` in `list`, or -1 when it is not listed.
template <typename T>
int indexIn(const std::vector<std::unique_ptr<T>>& list, const ModelNode* child) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == child) return static_cast<int>(i);
  return -1;
}

// The element at `index`, or null for an index out of range.
template <typename T>
T* childAt(const std::vector<std::unique_ptr<T>>& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(index)].get();
}

// Deletes the elements from the last to the first.
template <typename T>
void destroyLastFirst(std::vector<std::unique_ptr<T>>& list) {
  while (!list.empty()) list.pop_back();
}

}  // namespace morvanta
