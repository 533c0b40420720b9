#pragma once

#include <cstddef>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {

// The storage order that the GEMM micro-kernels read (see Gemm.h).
//
// The `rows` outputs are cut into panels of panelRows (16) values; panels
// form groups of panelsPerGroup (4), the last group taking the remainder (4
// to 7 panels, or all of them when there are fewer than 4). The `columns`
// inputs are cut into blocks of columnBlock (64), the last block taking the
// remainder (64 to 127, or all columns when there are fewer than 64).
// Storage runs: for each group, for each column block, for each tap, for
// each panel of the group, for each column of the block, panelRows
// consecutive values (rows past `rows` hold zeros). Offsets are counted in
// panel rows of panelRows values.
struct PanelLayout {
  static constexpr int kPanelRows = 16;
  static constexpr int kPanelsPerGroup = 4;
  static constexpr int kColumnBlock = 64;

  PanelLayout() = default;
  PanelLayout(int rowCount, int columnCount, int tapCount = 1, int rowsPerPanel = kPanelRows,
              int blockColumns = kColumnBlock, int groupPanels = kPanelsPerGroup)
      : rows(rowCount),
        columns(columnCount),
        taps(tapCount),
        panelRows(rowsPerPanel),
        columnBlock(blockColumns),
        panelsPerGroup(groupPanels) {
    ENGINE_CHECK(rows >= 0 && columns >= 0 && taps >= 0, "panel layout sizes must not be negative");
    ENGINE_CHECK(panelRows > 0 && columnBlock > 0 && panelsPerGroup > 0, "panel layout blocks must be positive");
    panels = (rows + panelRows - 1) / panelRows;
    groupCount = panels < panelsPerGroup ? 1 : panels / panelsPerGroup;
    lastGroupPanels = panels - panelsPerGroup * (groupCount - 1);
    blockCount = columns < columnBlock ? 1 : columns / columnBlock;
    lastBlockLength = columns - columnBlock * (blockCount - 1);
  }

  int groupPanels(int group) const { return group < groupCount - 1 ? panelsPerGroup : lastGroupPanels; }
  int blockLength(int block) const { return block < blockCount - 1 ? columnBlock : lastBlockLength; }

  // First panel row of (group, block, tap, panel q of the group).
  std::size_t panelOffset(int group, int block, int tap, int q) const {
    const std::size_t inGroup = static_cast<std::size_t>(groupPanels(group));
    const std::size_t length = static_cast<std::size_t>(blockLength(block));
    const std::size_t t = static_cast<std::size_t>(taps);
    return static_cast<std::size_t>(group) * t * panelsPerGroup * columns +
           static_cast<std::size_t>(block) * t * inGroup * columnBlock +
           static_cast<std::size_t>(tap) * inGroup * length + static_cast<std::size_t>(q) * length;
  }

  // Storage position of weight (row, column) of a tap, in values.
  std::size_t elementIndex(int row, int column, int tap = 0) const {
    const int panel = row / panelRows;
    const int group = panel / panelsPerGroup < groupCount - 1 ? panel / panelsPerGroup : groupCount - 1;
    const int block = column / columnBlock < blockCount - 1 ? column / columnBlock : blockCount - 1;
    const std::size_t index = panelOffset(group, block, tap, panel - panelsPerGroup * group) +
                              static_cast<std::size_t>(column - columnBlock * block);
    return index * static_cast<std::size_t>(panelRows) + static_cast<std::size_t>(row % panelRows);
  }

  // Stored values, zero padding included.
  std::size_t storageSize() const {
    return static_cast<std::size_t>(panels) * static_cast<std::size_t>(panelRows) * static_cast<std::size_t>(columns) *
           static_cast<std::size_t>(taps);
  }

  int rows = 0;
  int columns = 0;
  int taps = 1;
  int panelRows = kPanelRows;
  int columnBlock = kColumnBlock;
  int panelsPerGroup = kPanelsPerGroup;
  int panels = 0;
  int groupCount = 1;
  int lastGroupPanels = 0;
  int blockCount = 1;
  int lastBlockLength = 0;
};

}  // namespace morvanta
