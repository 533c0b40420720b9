#include "engine/modules/TensorRecordFactories.h"

#include <cstring>
#include <new>

#include "engine/modules/ParameterNodes.h"
#include "engine/modules/ParameterStore.h"
#include "engine/modules/TensorRecords.h"

namespace morvanta {
namespace {

// The matrix as a parameter node, or null for no matrix.
std::unique_ptr<GraphNode> nodeFor(WeightMatrix* matrix) {
  if (matrix == nullptr) return nullptr;
  return std::make_unique<MatrixParamNode>(matrix);
}

// Record bytes copied into aligned storage, plus 4 zero bytes (and up to 3
// more to a whole word), so the codes are read as aligned integers.
std::vector<std::int32_t> alignedCopy(const std::uint8_t* bytes, std::size_t offset, std::size_t count) {
  std::vector<std::int32_t> copy(count / 4 + 1, 0);
  if (count > 0) std::memcpy(copy.data(), bytes + offset, count);
  return copy;
}

// The extra record, if any, as a block-sparse matrix of the back end (not
// adopted); false when there is one and the back end refuses it.
bool extraMatrix(ParameterStore& store, const std::uint8_t* bytes, const std::optional<BlockSparseRecord>& record,
                 std::unique_ptr<WeightMatrix>& extra) {
  if (!record) return true;
  const std::vector<float> blocks = recordFloats(bytes, *record);
  extra = store.backend()->createBlockSparseMatrix(record->pattern, blocks.data());
  return extra != nullptr;
}

// Runs a factory body; exhausted memory is a refusal like any other.
template <typename Body>
std::unique_ptr<GraphNode> guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

std::unique_ptr<GraphNode> BlockSparseRecordFactory::operator()(const std::uint8_t* bytes, std::size_t length,
                                                                std::vector<std::uint8_t>) const {
  return guarded([&]() -> std::unique_ptr<GraphNode> {
    const auto record = parseBlockSparseRecord(bytes, length, 0);
    if (!record) return nullptr;
    const std::vector<float> blocks = recordFloats(bytes, *record);
    return nodeFor(store_->createBlockSparseMatrix(record->pattern, blocks.data()));
  });
}

std::unique_ptr<GraphNode> QuantizedMatrixRecordFactory::operator()(const std::uint8_t* bytes, std::size_t length,
                                                                    std::vector<std::uint8_t>) const {
  return guarded([&]() -> std::unique_ptr<GraphNode> {
    const auto record = parseQuantizedDenseRecord(bytes, length);
    if (!record) return nullptr;
    std::unique_ptr<WeightMatrix> extra;
    if (!extraMatrix(*store_, bytes, record->extra, extra)) return nullptr;
    const std::vector<std::int32_t> codes = alignedCopy(bytes, record->codesOffset, record->codesBytes);
    const QuantizedHead& head = record->head;
    return nodeFor(store_->createQuantizedMatrix(record->outputs, record->inputs, head.elementCode, head.option,
                                                 head.scales, codes.data(), std::move(extra)));
  });
}

std::unique_ptr<GraphNode> QuantizedBlockSparseRecordFactory::operator()(const std::uint8_t* bytes, std::size_t length,
                                                                         std::vector<std::uint8_t>) const {
  return guarded([&]() -> std::unique_ptr<GraphNode> {
    const auto record = parseQuantizedBlockSparseRecord(bytes, length);
    if (!record) return nullptr;
    std::unique_ptr<WeightMatrix> extra;
    if (!extraMatrix(*store_, bytes, record->extra, extra)) return nullptr;
    const std::vector<std::int32_t> codes = alignedCopy(bytes, record->codes.dataOffset, record->codes.dataBytes);
    const QuantizedHead& head = record->head;
    return nodeFor(store_->createQuantizedBlockSparseMatrix(record->codes.pattern, head.elementCode, head.option,
                                                            head.scales, codes.data(), std::move(extra)));
  });
}

}  // namespace morvanta
