#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/tensor/ComputeBackend.h"

namespace morvanta {

// Owns every weight tensor of a loaded model. Tensors are created through the
// store's back end and stamped with the store and a running id: the n-th
// adopted tensor has id n - 1. A tree cloned for another store finds "the
// same" tensor by id, so two stores filled from the same records in the same
// order match id for id.
//
// A create operation whose back end does not offer that kind of tensor
// answers null and stamps nothing; callers pass the null up (a failed build).
// Filled on one thread while a model loads, only read afterwards; no locks.
class ParameterStore {
 public:
  explicit ParameterStore(ComputeBackend* backend);
  ParameterStore(const ParameterStore&) = delete;
  ParameterStore& operator=(const ParameterStore&) = delete;
  ~ParameterStore();

  // Takes ownership, stamps owner and id and returns the tensor; null in
  // gives null out and uses no id.
  TensorBase* adopt(std::unique_ptr<TensorBase> tensor);
  template <typename T>
  T* adopt(std::unique_ptr<T> tensor) {
    T* raw = tensor.get();
    adopt(std::unique_ptr<TensorBase>(std::move(tensor)));
    return raw;
  }

  // The tensor stored under `id`, or null.
  TensorBase* find(std::int64_t id) const;

  DenseMatrix* createMatrix(int rows, int columns, bool zeroFill);
  VectorTensor* createVector(int size, bool zeroFill = false);
  // Integer codes of `elementCode` bits (8 or 16) for dim0 outputs by dim1
  // inputs with one scale per output; `option` is the input exponent. The
  // extra part (may be null) becomes the matrix's extra matrix.
  WeightMatrix* createQuantizedMatrix(int dim0, int dim1, int elementCode, int option, const std::vector<float>& scales,
                                      const void* data, std::unique_ptr<WeightMatrix> extraPart);
  // Block-sparse float weights (see BlockSparseLayout.h).
  BlockSparseMatrix* createBlockSparseMatrix(const BlockSparsePattern& pattern, const float* data);
  // Block-sparse integer codes with the arguments of createQuantizedMatrix.
  WeightMatrix* createQuantizedBlockSparseMatrix(const BlockSparsePattern& pattern, int elementCode, int option,
                                                 const std::vector<float>& scales, const void* codes,
                                                 std::unique_ptr<WeightMatrix> extraPart);

  // A load that fails half-way undoes what it added: mark() before it, and
  // rollbackTo(mark) destroys every tensor adopted since and gives their ids
  // out again. Nothing may refer to those tensors any more.
  std::int64_t mark() const { return nextId_; }
  void rollbackTo(std::int64_t mark);

  ComputeBackend* backend() const { return backend_; }
  std::size_t tensorCount() const { return tensors_.size(); }
  std::int64_t nextId() const { return nextId_; }

 private:
  std::int64_t nextId_ = 0;
  ComputeBackend* backend_;
  std::unordered_map<std::int64_t, std::unique_ptr<TensorBase>> tensors_;
};

}  // namespace morvanta
