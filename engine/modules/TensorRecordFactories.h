#pragma once

// The three factories that turn tensor records (TensorRecords.h) into
// matrix parameter nodes. Each is called with (record bytes, byte count, an
// owned byte vector that it frees without reading) and returns a
// MatrixParamNode on the matrix that its ParameterStore created, or null:
// for a record that breaks any rule, or when the store's back end refuses
// or cannot make the matrix. A null answer leaves nothing in the store.
// The factories keep a reference to their store, which must outlive them;
// the node registry wraps them as node factories.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/modules/GraphNode.h"

namespace morvanta {

class ParameterStore;

// The state the factories share: the store they create matrices in.
class TensorRecordFactory {
 public:
  explicit TensorRecordFactory(ParameterStore& store) : store_(&store) {}

 protected:
  ParameterStore* store_;
};

// A float block-sparse record, made by the store's createBlockSparseMatrix.
class BlockSparseRecordFactory : public TensorRecordFactory {
 public:
  using TensorRecordFactory::TensorRecordFactory;
  std::unique_ptr<GraphNode> operator()(const std::uint8_t* bytes, std::size_t length,
                                        std::vector<std::uint8_t> blob) const;
};

// A quantized dense record, made by createQuantizedMatrix; its extra
// record, if any, becomes a block-sparse matrix of the back end (not in the
// store) passed as the extra matrix.
class QuantizedMatrixRecordFactory : public TensorRecordFactory {
 public:
  using TensorRecordFactory::TensorRecordFactory;
  std::unique_ptr<GraphNode> operator()(const std::uint8_t* bytes, std::size_t length,
                                        std::vector<std::uint8_t> blob) const;
};

// A quantized block-sparse record, made by createQuantizedBlockSparseMatrix,
// with its extra record as above.
class QuantizedBlockSparseRecordFactory : public TensorRecordFactory {
 public:
  using TensorRecordFactory::TensorRecordFactory;
  std::unique_ptr<GraphNode> operator()(const std::uint8_t* bytes, std::size_t length,
                                        std::vector<std::uint8_t> blob) const;
};

}  // namespace morvanta
