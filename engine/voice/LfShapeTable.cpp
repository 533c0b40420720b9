/*
 * Holds the built-in shape table and looks up a row for a key in any table given as a view. Keys
 * must ascend; between two keys all five values are interpolated linearly, and beyond either end
 * the outermost row is used.
 */
#include "engine/voice/LfShapeTable.h"

#include <algorithm>
#include <cmath>

#include "engine/tensor/EngineCheck.h"

namespace morvanta {
namespace {

constexpr float kBuiltinTable[6 * kLfShapeTableRows] = {
#include "engine/voice/LfShapeTable.inc"
};

LfShapeValues rowValues(const float* rows, int index) {
  const float* r = rows + 5 * index;
  return {r[0], r[1], r[2], r[3], r[4]};
}

}  // namespace

const float* builtinLfShapeTable() { return kBuiltinTable; }

ShapeTableView builtinLfShapeView() { return {kBuiltinTable, kBuiltinTable + kLfShapeTableRows, kLfShapeTableRows}; }

LfShapeValues lookupShape(const ShapeTableView& table, float key) {
  ENGINE_CHECK(table.count >= 1, "lookupShape: a shape table needs at least one row");
  // Comparisons with NaN are false, so the search would run to the end and give the last row; the
  // middle row is used instead.
  if (std::isnan(key)) return rowValues(table.rows, table.count / 2);
  const float* end = table.keys + table.count;
  const float* above = std::upper_bound(table.keys, end, key);
  if (above == end) return rowValues(table.rows, table.count - 1);
  if (above == table.keys) return rowValues(table.rows, 0);
  const int j = static_cast<int>(above - table.keys);
  // upper_bound makes key j strictly greater than key j - 1, so the divisor is positive even with
  // repeated keys. Keys 1.0 and 1.2 with key 1.05 give 0.25.
  const float fraction = (key - table.keys[j - 1]) / (table.keys[j] - table.keys[j - 1]);
  const float* a = table.rows + 5 * (j - 1);
  const float* b = a + 5;
  float v[5];
  for (int c = 0; c < 5; ++c) v[c] = a[c] + (b[c] - a[c]) * fraction;
  return {v[0], v[1], v[2], v[3], v[4]};
}

}  // namespace morvanta
