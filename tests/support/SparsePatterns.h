#pragma once

// Deterministic block-sparse patterns and weights for tests and benchmarks:
// each block of a grid is stored with probability percent / 100.

#include <cstdint>
#include <vector>

#include "engine/tensor/BlockSparseLayout.h"

namespace morvanta::test {

struct SparseCase {
  BlockSparsePattern pattern;
  std::vector<float> blocks;  // block after block, runs of blockRows
};

inline SparseCase randomSparseCase(int gridRows, int gridColumns, int blockRows, int blockColumns, int percent,
                                   std::uint32_t seed) {
  SparseCase c;
  c.pattern.gridRows = gridRows;
  c.pattern.gridColumns = gridColumns;
  c.pattern.blockRows = blockRows;
  c.pattern.blockColumns = blockColumns;
  std::uint32_t state = seed * 2654435761u + 12345u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  c.pattern.rowPointers.push_back(0);
  for (int i = 0; i < gridRows; ++i) {
    for (int j = 0; j < gridColumns; ++j)
      if (static_cast<int>(next() % 100) < percent) c.pattern.columnIndices.push_back(j);
    c.pattern.rowPointers.push_back(static_cast<std::int32_t>(c.pattern.columnIndices.size()));
  }
  const std::size_t weights = c.pattern.columnIndices.size() * static_cast<std::size_t>(blockRows) * blockColumns;
  c.blocks.resize(weights);
  for (float& w : c.blocks) w = static_cast<float>(next() >> 8) * 0x1p-23f - 1.0f;
  return c;
}

}  // namespace morvanta::test
