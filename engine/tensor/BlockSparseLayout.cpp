#include "engine/tensor/BlockSparseLayout.h"

#include <cstring>
#include <limits>
#include <new>

#include "engine/tensor/AlignedBuffer.h"
#include "engine/tensor/ComputeBackend.h"
#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

std::int32_t* copyIntegers(const std::int32_t* values, std::size_t count) {
  if (count == 0) return nullptr;
  auto* copy = static_cast<std::int32_t*>(alignedAlloc(64, count * sizeof(std::int32_t)));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, values, count * sizeof(std::int32_t));
  return copy;
}

}  // namespace

bool validBlockSparsePattern(const BlockSparsePattern& p) {
  if (p.gridRows < 1 || p.gridColumns < 1 || p.blockRows < 1 || p.blockColumns < 1) return false;
  constexpr std::int64_t kLimit = std::numeric_limits<int>::max();
  if (static_cast<std::int64_t>(p.gridRows) * p.blockRows > kLimit ||
      static_cast<std::int64_t>(p.gridColumns) * p.blockColumns > kLimit)
    return false;
  if (p.columnIndices.size() > static_cast<std::size_t>(kLimit)) return false;
  if (p.rowPointers.size() != static_cast<std::size_t>(p.gridRows) + 1) return false;
  if (p.rowPointers.front() != 0 || p.rowPointers.back() != p.blockCount()) return false;
  for (int i = 0; i < p.gridRows; ++i)
    if (p.rowPointers[static_cast<std::size_t>(i) + 1] < p.rowPointers[static_cast<std::size_t>(i)]) return false;
  for (std::int32_t column : p.columnIndices)
    if (column < 0 || column >= p.gridColumns) return false;
  return true;
}

int paddedBlockRowsFor(int blockRows, int blockColumns) {
  if (blockRows == 1 && blockColumns == 1) return 1;
  return (blockRows + 7) / 8 * 8;
}

BlockSparseLayout::BlockSparseLayout(const BlockSparsePattern& pattern)
    : gridRows_(pattern.gridRows),
      gridColumns_(pattern.gridColumns),
      blockRows_(pattern.blockRows),
      blockColumns_(pattern.blockColumns),
      blockCount_(pattern.blockCount()),
      paddedBlockRows_(0) {
  ENGINE_CHECK(validBlockSparsePattern(pattern), "block-sparse pattern not checked before construction");
  ENGINE_CHECK(blockRows_ <= std::numeric_limits<int>::max() - 7, "block too tall");
  paddedBlockRows_ = paddedBlockRowsFor(blockRows_, blockColumns_);
  columnIndices_ = copyIntegers(pattern.columnIndices.data(), pattern.columnIndices.size());
  try {
    rowPointers_ = copyIntegers(pattern.rowPointers.data(), pattern.rowPointers.size());
  } catch (...) {
    alignedFree(columnIndices_);
    throw;
  }
}

BlockSparseLayout::BlockSparseLayout(const BlockSparseLayout& other)
    : gridRows_(other.gridRows_),
      gridColumns_(other.gridColumns_),
      blockRows_(other.blockRows_),
      blockColumns_(other.blockColumns_),
      blockCount_(other.blockCount_),
      paddedBlockRows_(other.paddedBlockRows_) {
  columnIndices_ = copyIntegers(other.columnIndices_, static_cast<std::size_t>(blockCount_));
  try {
    rowPointers_ = copyIntegers(other.rowPointers_, static_cast<std::size_t>(gridRows_) + 1);
  } catch (...) {
    alignedFree(columnIndices_);
    throw;
  }
}

BlockSparseLayout::~BlockSparseLayout() {
  alignedFree(columnIndices_);
  alignedFree(rowPointers_);
}

BlockSparsePattern BlockSparseLayout::pattern() const {
  BlockSparsePattern p;
  p.gridRows = gridRows_;
  p.gridColumns = gridColumns_;
  p.blockRows = blockRows_;
  p.blockColumns = blockColumns_;
  p.columnIndices.assign(columnIndices_, columnIndices_ + blockCount_);
  p.rowPointers.assign(rowPointers_, rowPointers_ + gridRows_ + 1);
  return p;
}

std::unique_ptr<DenseMatrix> BlockSparseLayout::denseFromEntries(ComputeBackend& backend) const {
  auto dense = backend.createMatrix(gridRows_ * blockRows_, gridColumns_ * blockColumns_, true, true);
  if (!dense) return nullptr;
  // Added, not set, so that blocks repeated in a row count as the product counts them.
  for (const BlockEntry& e : entries()) dense->set(e.row, e.column, dense->get(e.row, e.column) + e.value);
  return dense;
}

}  // namespace morvanta
