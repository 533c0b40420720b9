#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tensor/VectorTensor.h"

namespace morvanta {

class ComputeBackend;

// One block of frames travelling between layers: owned vectors in order and
// an end-of-stream mark. Layers copy the mark from input to output; stateful
// layers flush their pending frames when they see it.
struct TensorList {
  std::vector<std::unique_ptr<VectorTensor>> tensors;
  bool endOfStream = false;

  std::size_t size() const { return tensors.size(); }
  bool empty() const { return tensors.empty(); }
  VectorTensor& operator[](std::size_t i) { return *tensors[i]; }
  const VectorTensor& operator[](std::size_t i) const { return *tensors[i]; }
};

// Makes `list` hold exactly `count` vectors of `size` elements. Vectors that
// already have that size keep their storage and contents, so a layer fed
// blocks of one shape allocates nothing after the first call; new vectors are
// not zero-filled. endOfStream is left unchanged. Negative arguments end the
// process.
void resizeTensorList(TensorList& list, ComputeBackend* backend, int count, int size);

// Destroys every vector (last first) and clears endOfStream.
void clearTensorList(TensorList& list);

// Destroys the vectors from index `count` on (last first); keeps endOfStream.
void truncateTensorList(TensorList& list, std::size_t count);

// A bounded stack of recycled vectors of one size, for layers that queue
// frames. capacity 0 means unbounded.
class TensorFreeList {
 public:
  TensorFreeList(int tensorSize, int capacity, int reserve = 0);
  TensorFreeList(const TensorFreeList&) = delete;
  TensorFreeList& operator=(const TensorFreeList&) = delete;
  ~TensorFreeList();

  // The top vector, or a new one of tensorSize() elements (not zero-filled)
  // from `backend` when the stack is empty.
  std::unique_ptr<VectorTensor> take(ComputeBackend* backend);

  // Moves `tensor` onto the stack unless the stack is full; a refused vector
  // stays with the caller.
  void put(std::unique_ptr<VectorTensor>& tensor);

  std::int64_t tensorSize() const { return tensorSize_; }
  std::int64_t capacity() const { return capacity_; }
  std::size_t available() const { return items_.size(); }

 private:
  std::vector<std::unique_ptr<VectorTensor>> items_;
  std::int64_t capacity_;
  std::int64_t tensorSize_;
};

}  // namespace morvanta
