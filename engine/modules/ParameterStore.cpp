/*
 * Creates weight tensors through one back end and passes them through adopt, which stamps a tensor
 * with the store and the next id and keeps it in a map under that id. Ids count up from 0 without
 * gaps, so rollbackTo can work by number alone, and the order of adoption decides which tensor an
 * id names.
 */
#include "engine/modules/ParameterStore.h"

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

ParameterStore::ParameterStore(ComputeBackend* backend) : backend_(backend) { tensors_.max_load_factor(1.0f); }

ParameterStore::~ParameterStore() = default;

TensorBase* ParameterStore::adopt(std::unique_ptr<TensorBase> tensor) {
  if (!tensor) return nullptr;
  TensorBase* raw = tensor.get();
  // The stamp and the map key must be the same number, since cloned nodes look a tensor up by its
  // own id().
  raw->setOwnership(this, nextId_);
  tensors_.emplace(nextId_, std::move(tensor));
  ++nextId_;
  return raw;
}

void ParameterStore::rollbackTo(std::int64_t mark) {
  ENGINE_CHECK(mark >= 0 && mark <= nextId_, "rollback mark out of range");
  // Newest first, so that tensors go in the reverse order of their creation.
  for (std::int64_t id = nextId_ - 1; id >= mark; --id) tensors_.erase(id);
  // With ids 0 to 4 stored and a mark of 3, the loop erases 4 and then 3, and the next tensor
  // adopted gets id 3 again.
  nextId_ = mark;
}

TensorBase* ParameterStore::find(std::int64_t id) const {
  const auto it = tensors_.find(id);
  return it == tensors_.end() ? nullptr : it->second.get();
}

DenseMatrix* ParameterStore::createMatrix(int rows, int columns, bool zeroFill) {
  ENGINE_CHECK(backend_ != nullptr, "parameter store has no back end");
  // The typed adopt hands the pointer back as a DenseMatrix; a null from the back end passes
  // through and nextId_ stays put.
  return adopt(backend_->createMatrix(rows, columns, zeroFill, true));
}

VectorTensor* ParameterStore::createVector(int size, bool zeroFill) {
  ENGINE_CHECK(backend_ != nullptr, "parameter store has no back end");
  return adopt(backend_->createVector(size, zeroFill, false));
}

WeightMatrix* ParameterStore::createQuantizedMatrix(int dim0, int dim1, int elementCode, int option,
                                                    const std::vector<float>& scales, const void* data,
                                                    std::unique_ptr<WeightMatrix> extraPart) {
  ENGINE_CHECK(backend_ != nullptr, "parameter store has no back end");
  // The extra part moves to the back end and is not adopted here, so the call uses a single id.
  return adopt(backend_->createQuantizedMatrix(dim0, dim1, elementCode, option, scales, data, std::move(extraPart)));
}

BlockSparseMatrix* ParameterStore::createBlockSparseMatrix(const BlockSparsePattern& pattern, const float* data) {
  ENGINE_CHECK(backend_ != nullptr, "parameter store has no back end");
  return adopt(backend_->createBlockSparseMatrix(pattern, data));
}

WeightMatrix* ParameterStore::createQuantizedBlockSparseMatrix(const BlockSparsePattern& pattern, int elementCode,
                                                               int option, const std::vector<float>& scales,
                                                               const void* codes,
                                                               std::unique_ptr<WeightMatrix> extraPart) {
  ENGINE_CHECK(backend_ != nullptr, "parameter store has no back end");
  return adopt(backend_->createQuantizedBlockSparseMatrix(QuantizedFormat{elementCode, option}, pattern, scales, codes,
                                                          std::move(extraPart)));
}

}  // namespace morvanta
