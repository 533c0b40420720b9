/*
 * Reshapes output lists by moving vectors between the list and a bounded stack of spares. fit
 * trims the surplus first, then walks the wanted length through at, which appends, fills a null
 * slot or resizes, and asks take for a vector where one is missing.
 */
#include "engine/modules/OutputPool.h"

#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {

OutputPool::OutputPool(std::size_t capacity) : capacity_(capacity) { spare_.reserve(capacity); }

std::unique_ptr<VectorTensor> OutputPool::take(int size, ComputeBackend* backend) {
  if (!spare_.empty()) {
    std::unique_ptr<VectorTensor> vector = std::move(spare_.back());
    spare_.pop_back();
    if (vector->size() != size) vector->resize(size);
    return vector;
  }
  // The back end is needed only here, when no spare is left.
  ENGINE_CHECK(backend != nullptr, "output pool needs a back end to make a vector");
  return backend->createVector(size, false, false);
}

VectorTensor& OutputPool::at(TensorList& list, std::size_t index, int size, ComputeBackend* backend) {
  ENGINE_CHECK(index <= list.tensors.size(), "output index beyond the end of the list");
  ENGINE_CHECK(size >= 0, "tensor size must not be negative");
  if (index == list.tensors.size()) {
    list.tensors.push_back(take(size, backend));
  } else if (list.tensors[index] == nullptr) {
    list.tensors[index] = take(size, backend);
  } else if (list.tensors[index]->size() != size) {
    list.tensors[index]->resize(size);
  }
  return *list.tensors[index];
}

void OutputPool::trim(TensorList& list, std::size_t count) {
  while (list.tensors.size() > count) {
    std::unique_ptr<VectorTensor> last = std::move(list.tensors.back());
    list.tensors.pop_back();
    // With a capacity of 1 and an empty pool, trimming three vectors to none keeps the one from
    // the end of the list and destroys the other two.
    if (last && spare_.size() < capacity_) spare_.push_back(std::move(last));
  }
}

void OutputPool::fit(TensorList& list, std::size_t count, int size, ComputeBackend* backend) {
  trim(list, count);
  list.tensors.reserve(count);
  for (std::size_t i = 0; i < count; ++i) at(list, i, size, backend);
}

}  // namespace morvanta
