// The panel address formula: worked cases and a brute-force check that it
// maps every weight onto its own storage slot, in the order packPanels
// writes.

#include <gtest/gtest.h>

#include <vector>

#include "engine/tensor/cpu/Gemm.h"
#include "engine/tensor/cpu/PanelLayout.h"

namespace morvanta {
namespace {

TEST(PanelLayout, WorkedCases) {
  const PanelLayout small(20, 70);
  EXPECT_EQ(small.panels, 2);
  EXPECT_EQ(small.groupCount, 1);
  EXPECT_EQ(small.lastGroupPanels, 2);
  EXPECT_EQ(small.blockCount, 1);
  EXPECT_EQ(small.lastBlockLength, 70);
  EXPECT_EQ(small.elementIndex(17, 69), 16u * 139u + 1u);

  const PanelLayout five(80, 8);
  EXPECT_EQ(five.groupCount, 1);
  EXPECT_EQ(five.groupPanels(0), 5);

  const PanelLayout eight(128, 8);
  EXPECT_EQ(eight.groupCount, 2);
  EXPECT_EQ(eight.groupPanels(0), 4);
  EXPECT_EQ(eight.groupPanels(1), 4);

  const PanelLayout wide(16, 130);
  EXPECT_EQ(wide.blockCount, 2);
  EXPECT_EQ(wide.blockLength(0), 64);
  EXPECT_EQ(wide.blockLength(1), 66);

  // 7 panels stay one group with the remainder; 11 panels give 4 + 7.
  EXPECT_EQ(PanelLayout(112, 1).groupCount, 1);
  EXPECT_EQ(PanelLayout(176, 1).groupPanels(1), 7);
  EXPECT_EQ(PanelLayout(16, 191).blockLength(1), 127);
}

// For every N and K up to 200, every (row, column) lands on its own slot
// inside the storage, and the slots left over are exactly the padding rows.
TEST(PanelLayout, AddressesMapOneToOneOntoStorage) {
  std::vector<unsigned char> used;
  for (int rows = 1; rows <= 200; ++rows) {
    for (int columns = 1; columns <= 200; ++columns) {
      const PanelLayout layout(rows, columns);
      ASSERT_EQ(layout.storageSize(), static_cast<std::size_t>(layout.panels) * 16u * columns);
      used.assign(layout.storageSize(), 0);
      bool inside = true, distinct = true;
      for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) {
          const std::size_t index = layout.elementIndex(r, c);
          inside = inside && index < used.size();
          if (!inside) break;
          distinct = distinct && used[index] == 0;
          used[index] = 1;
        }
      ASSERT_TRUE(inside) << rows << "x" << columns;
      ASSERT_TRUE(distinct) << rows << "x" << columns;
      // The slots left over are the padding rows of the last panel.
      const int lastPanelRows = rows - 16 * (layout.panels - 1);
      bool onlyPadding = true;
      for (std::size_t i = 0; i < used.size(); ++i)
        onlyPadding = onlyPadding && (used[i] != 0 || static_cast<int>(i % 16) >= lastPanelRows);
      ASSERT_TRUE(onlyPadding) << rows << "x" << columns;
    }
  }
}

// packPanels puts each value exactly where the address formula says, and
// zeros in the padding rows.
TEST(PanelLayout, PackPanelsFollowsTheAddressFormula) {
  for (const int rows : {1, 15, 16, 17, 63, 80, 128, 130, 200}) {
    for (const int columns : {1, 63, 64, 65, 127, 128, 130, 200}) {
      const PanelLayout layout(rows, columns);
      std::vector<float> source(static_cast<std::size_t>(rows) * columns);
      for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i + 1);
      std::vector<float> packed(layout.storageSize(), -1.0f);
      packPanels(packed.data(), source.data(), 16, 1, 64, 4, columns, layout.panels, rows, 4, 0);
      std::vector<float> expected(layout.storageSize(), 0.0f);
      for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
          expected[layout.elementIndex(r, c)] = source[static_cast<std::size_t>(c) * rows + r];
      ASSERT_EQ(packed, expected) << rows << "x" << columns;
    }
  }
}

// With taps, each column block holds the taps one after another, and a tap
// table gives the same storage as consecutive taps.
TEST(PanelLayout, TapsInsideEachColumnBlock) {
  const int rows = 37, columns = 130, taps = 3;
  const PanelLayout layout(rows, columns, taps);
  std::vector<float> source(static_cast<std::size_t>(taps) * columns * rows);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<float>(i + 1);
  std::vector<float> packed(layout.storageSize()), fromTable(layout.storageSize());
  packPanels(packed.data(), source.data(), 16, taps, 64, 4, columns, layout.panels, rows, 4, 0);
  const void* table[taps];
  for (int t = 0; t < taps; ++t) table[t] = source.data() + static_cast<std::size_t>(t) * columns * rows;
  packPanels(fromTable.data(), table, 16, taps, 64, 4, columns, layout.panels, rows, 4, kPackTapTable);
  EXPECT_EQ(packed, fromTable);
  for (int t = 0; t < taps; ++t)
    for (int c = 0; c < columns; ++c)
      for (int r = 0; r < rows; ++r)
        ASSERT_EQ(packed[layout.elementIndex(r, c, t)], source[(static_cast<std::size_t>(t) * columns + c) * rows + r]);
}

}  // namespace
}  // namespace morvanta
