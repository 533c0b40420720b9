#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/modules/TensorList.h"

namespace morvanta {

// Shapes a layer's output list without allocating once the stream has
// settled. The real-time worker passes blocks of 0 or 1 frame, so a list that
// shrinks and grows on every call must not destroy and recreate its vectors:
// surplus vectors are kept here and handed out again, and a vector of another
// size is resized in place (which keeps its storage when it is large enough).
class OutputPool {
 public:
  // At most `capacity` spare vectors are kept; more are destroyed.
  explicit OutputPool(std::size_t capacity = 128);

  // `list` holds exactly `count` vectors of `size` elements (contents
  // unspecified). endOfStream is left unchanged.
  void fit(TensorList& list, std::size_t count, int size, ComputeBackend* backend);
  // Vector `index` of `list` with `size` elements; index may equal the
  // current length, which appends one.
  VectorTensor& at(TensorList& list, std::size_t index, int size, ComputeBackend* backend);
  // Moves the vectors from index `count` on into the pool.
  void trim(TensorList& list, std::size_t count);

  std::size_t spareCount() const { return spare_.size(); }

 private:
  std::unique_ptr<VectorTensor> take(int size, ComputeBackend* backend);

  std::vector<std::unique_ptr<VectorTensor>> spare_;
  std::size_t capacity_;
};

}  // namespace morvanta
