#pragma once

// Block-sparse structure
// ----------------------
// A block-sparse matrix stores only some fixed-size blocks of a weight
// matrix, in compressed-row order over rows of blocks: gridRows x
// gridColumns blocks of blockRows outputs by blockColumns inputs, of which
// blockCount are stored. The stored blocks of block row i are those with
// index rowPointers[i] .. rowPointers[i + 1] - 1; columnIndices[j] is the
// block column of block j. Block data comes block after block, each as
// blockColumns runs of blockRows values (the weights of one input for the
// block's outputs); stored runs are padded to paddedBlockRows.
//
// Patterns come from model files, so every factory and constructor checks
// them with validBlockSparsePattern first: factories answer null for a bad
// one, constructors end the process (their callers have checked).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tensor/SpinLock.h"

namespace morvanta {

class ComputeBackend;
class DenseMatrix;

// One stored weight with its matrix position.
struct BlockEntry {
  std::int32_t row;
  std::int32_t column;
  float value;
};

struct BlockSparsePattern {
  int gridRows = 0;
  int gridColumns = 0;
  int blockRows = 0;
  int blockColumns = 0;
  std::vector<std::int32_t> columnIndices;  // one per stored block
  std::vector<std::int32_t> rowPointers;    // gridRows + 1

  int blockCount() const { return static_cast<int>(columnIndices.size()); }
  // Output and input lengths (valid patterns only).
  int rows() const { return gridRows * blockRows; }
  int columns() const { return gridColumns * blockColumns; }
};

// Whether `pattern` is sound: grid and block sizes at least 1 with rows and
// columns within int, gridRows + 1 row pointers starting at 0, never
// decreasing and ending at the block count, and every column index below
// gridColumns.
bool validBlockSparsePattern(const BlockSparsePattern& pattern);

// 1 for 1 x 1 blocks, else blockRows rounded up to a multiple of 8.
int paddedBlockRowsFor(int blockRows, int blockColumns);

// The structure shared by the block-sparse matrix classes: sizes, copies of
// the column indices and row pointers (64-byte-aligned, for generated code)
// and the lock under which a matrix generates its routines.
class BlockSparseLayout {
 public:
  explicit BlockSparseLayout(const BlockSparsePattern& pattern);
  BlockSparseLayout(const BlockSparseLayout& other);
  BlockSparseLayout& operator=(const BlockSparseLayout&) = delete;
  virtual ~BlockSparseLayout();

  // One entry per stored weight: for each block row, each of its stored
  // blocks, each output k of the block, each input l (in that nesting).
  virtual std::vector<BlockEntry> entries() const = 0;

  int gridRows() const { return gridRows_; }
  int gridColumns() const { return gridColumns_; }
  int blockRows() const { return blockRows_; }
  int blockColumns() const { return blockColumns_; }
  int blockCount() const { return blockCount_; }
  int paddedBlockRows() const { return paddedBlockRows_; }
  const std::int32_t* columnIndices() const { return columnIndices_; }
  const std::int32_t* rowPointers() const { return rowPointers_; }
  BlockSparsePattern pattern() const;

 protected:
  // Calls visit(block j, block row i) for every stored block in stored order.
  template <typename Visit>
  void forEachBlock(Visit&& visit) const {
    for (int i = 0; i < gridRows_; ++i)
      for (int j = rowPointers_[i]; j < rowPointers_[i + 1]; ++j) visit(j, i);
  }
  // entries() from a weight accessor value(block j, output k, input l).
  template <typename Value>
  std::vector<BlockEntry> collectEntries(Value&& value) const {
    std::vector<BlockEntry> list;
    list.reserve(static_cast<std::size_t>(blockCount_) * static_cast<std::size_t>(blockRows_) *
                 static_cast<std::size_t>(blockColumns_));
    forEachBlock([&](int j, int i) {
      for (int k = 0; k < blockRows_; ++k)
        for (int l = 0; l < blockColumns_; ++l)
          list.push_back({blockRows_ * i + k, blockColumns_ * columnIndices_[j] + l, value(j, k, l)});
    });
    return list;
  }
  // A zeroed dense matrix from `backend` holding the entries (halves allowed).
  std::unique_ptr<DenseMatrix> denseFromEntries(ComputeBackend& backend) const;

  SpinLock& generationLock() const { return generationLock_; }

 private:
  int gridRows_;
  int gridColumns_;
  int blockRows_;
  int blockColumns_;
  int blockCount_;
  int paddedBlockRows_;
  std::int32_t* columnIndices_ = nullptr;
  std::int32_t* rowPointers_ = nullptr;
  mutable SpinLock generationLock_;
};

}  // namespace morvanta
