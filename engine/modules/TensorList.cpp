/*
 * Resizes lists of owned vectors in place and keeps spare vectors for reuse. Resizing keeps the
 * tensors that already fit, and the free list hands back returned vectors before it makes new
 * ones, so steady use needs few allocations. Reused vectors keep their old contents, so callers
 * must overwrite them.
 */
#include "engine/modules/TensorList.h"

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

void truncateTensorList(TensorList& list, std::size_t count) {
  while (list.tensors.size() > count) list.tensors.pop_back();
}

void resizeTensorList(TensorList& list, ComputeBackend* backend, int count, int size) {
  ENGINE_CHECK(count >= 0, "tensor list count must not be negative");
  ENGINE_CHECK(size >= 0, "tensor size must not be negative");
  const auto wanted = static_cast<std::size_t>(count);
  // Surplus tensors go first, so the loop only has to replace or append. Sizes 4, 8, 8 resized to
  // two of size 8 drop the last, replace the first and keep the second.
  truncateTensorList(list, wanted);
  list.tensors.reserve(wanted);
  for (std::size_t i = 0; i < wanted; ++i) {
    if (i == list.tensors.size()) {
      // A back end is needed only when a vector must be made; null is accepted if the list already
      // fits.
      ENGINE_CHECK(backend != nullptr, "tensor list needs a back end to grow");
      list.tensors.push_back(backend->createVector(size, false, false));
    } else if (list.tensors[i] == nullptr || list.tensors[i]->size() != size) {
      ENGINE_CHECK(backend != nullptr, "tensor list needs a back end to grow");
      list.tensors[i] = backend->createVector(size, false, false);
    }
  }
}

void clearTensorList(TensorList& list) {
  truncateTensorList(list, 0);
  list.endOfStream = false;
}

TensorFreeList::TensorFreeList(int tensorSize, int capacity, int reserve)
    : capacity_(capacity), tensorSize_(tensorSize) {
  ENGINE_CHECK(tensorSize >= 0, "free list tensor size must not be negative");
  ENGINE_CHECK(capacity >= 0, "free list capacity must not be negative");
  if (reserve > 0) items_.reserve(static_cast<std::size_t>(reserve));
}

TensorFreeList::~TensorFreeList() {
  while (!items_.empty()) items_.pop_back();
}

std::unique_ptr<VectorTensor> TensorFreeList::take(ComputeBackend* backend) {
  if (!items_.empty()) {
    std::unique_ptr<VectorTensor> top = std::move(items_.back());
    items_.pop_back();
    // A null entry is dropped, and a new vector is made instead.
    if (top) return top;
  }
  ENGINE_CHECK(backend != nullptr, "free list needs a back end to make a vector");
  return backend->createVector(static_cast<int>(tensorSize_), false, false);
}

void TensorFreeList::put(std::unique_ptr<VectorTensor>& tensor) {
  // Capacity 0 means no limit. When the list is full the tensor is not moved, so the caller still
  // owns it.
  if (capacity_ != 0 && static_cast<std::int64_t>(items_.size()) >= capacity_) return;
  items_.push_back(std::move(tensor));
}

}  // namespace morvanta
