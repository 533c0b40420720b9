/*
 * Guards the built-in shape table from three sides: selected rows against written-out numbers,
 * whole columns against the ordering a valid pulse needs, and the stored floats bit for bit
 * against lfTableRuleRow. The last test covers lookupShape, which reads the same table by key. A
 * change to the rules or to the stored table alone makes the bitwise test fail, so the two have to
 * change together.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/voice/LfShapeTable.h"
#include "engine/voice/LfTableRules.h"

namespace morvanta {
namespace {

// Expected key and columns of one table row, in the table's own column order, with the rates as
// natural logarithms.
struct TellingRow {
  int row;
  double key, te, tp, ta, lnEpsilon, lnAlpha;
};

// Rows every implementation of the shape rules must reproduce.
constexpr TellingRow kTellingRows[] = {
    {0, 0.01, 0.0155302, 0.0126758, 1e-06, 19.1138, 10.9808},
    {64, 0.0498037, 0.0755458, 0.0614255, 1e-06, 19.1138, 9.37504},
    {121, 0.208094, 0.288075, 0.230726, 1e-06, 19.1138, 7.94274},
    {122, 0.213381, 0.292105, 0.233838, 0.000242264, 13.6238, 7.91989},
    {128, 0.248041, 0.317025, 0.252958, 0.00190595, 11.5611, 7.78221},
    {160, 0.553546, 0.492908, 0.382301, 0.0165702, 9.39847, 7.00004},
    {192, 1.23533, 0.701567, 0.512179, 0.049296, 8.30584, 6.04957},
    {208, 1.84544, 0.773376, 0.53641, 0.0785811, 7.77148, 5.42857},
    {209, 1.89232, 0.77925, 0.532153, 0.0808314, 7.72884, 5.27857},
    {216, 2.25558, 0.818193, 0.525702, 0.0982677, 7.3315, 4.57144},
    {224, 2.75686, 0.855081, 0.51959, 0.117162, 6.41219, 3.72645},
    {232, 3.36956, 0.885262, 0.514588, 0.0958583, 6.47193, 3.11076},
    {240, 4.11842, 0.909954, 0.510496, 0.0784281, 6.44321, 2.45898},
    {248, 5.03371, 0.930157, 0.507146, 0.0641674, 6.19938, 1.72949},
    {255, 6.0, 0.944797, 0.504719, 0.0538333, 5.20845, 0.965001},
};

// The columns are te, tp, ta, ln epsilon and ln alpha, so row(128)[3] is float 643 of the table.
// No bounds are checked.
const float* row(int i) { return builtinLfShapeView().rows + 5 * i; }

TEST(LfShapeTable, TellingRowsAreReproduced) {
  const ShapeTableView table = builtinLfShapeView();
  for (const TellingRow& t : kTellingRows) {
    SCOPED_TRACE(t.row);
    EXPECT_NEAR(table.keys[t.row], t.key, 5e-6 * t.key);  // keys are given to 6 digits
    const float* r = row(t.row);
    EXPECT_NEAR(r[0], t.te, 1e-6);
    EXPECT_NEAR(r[1], t.tp, 1e-6);
    EXPECT_NEAR(r[2], t.ta, 1e-6);
    // An error of 2e-4 in a logarithm is a relative error of about 0.02 percent in the rate
    // itself.
    EXPECT_NEAR(r[3], t.lnEpsilon, 2e-4);
    EXPECT_NEAR(r[4], t.lnAlpha, 2e-4);
  }
}

TEST(LfShapeTable, ColumnsHaveTheirShape) {
  // Both searches start from row 0 and move only on a strictly larger value, so a tie would keep
  // the earlier row.
  int tpPeak = 0, taPeak = 0;
  for (int i = 1; i < kLfShapeTableRows; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(builtinLfShapeView().keys[i], builtinLfShapeView().keys[i - 1]);
    EXPECT_GT(row(i)[0], row(i - 1)[0]);  // te rises
    EXPECT_LT(row(i)[4], row(i - 1)[4]);  // ln alpha falls
    // Every row is a valid pulse: 0 < tp < te < min(1, 2 tp), 0 < ta < 1 - te.
    EXPECT_LT(row(i)[1], row(i)[0]);
    // Keeping te between tp and 2 tp puts pi te / tp between pi and 2 pi, where the sine is
    // negative, so the open phase ends below zero.
    EXPECT_LT(row(i)[0], std::fmin(1.0f, 2.0f * row(i)[1]));
    EXPECT_GT(row(i)[2], 0.0f);
    // A ta of 1 - te or more would leave the return phase without a positive decay rate.
    EXPECT_LT(row(i)[2], 1.0f - row(i)[0]);
    if (row(i)[1] > row(tpPeak)[1]) tpPeak = i;
    if (row(i)[2] > row(taPeak)[2]) taPeak = i;
  }
  EXPECT_EQ(tpPeak, 208);
  EXPECT_EQ(taPeak, 223);
  // The tense rows share the floored ta.
  for (int i = 0; i <= 121; ++i) EXPECT_EQ(row(i)[2], 1e-6f) << i;
  EXPECT_GT(row(122)[2], 1e-6f);
}

TEST(LfShapeTable, CommittedTableIsWhatTheRulesGive) {
  const ShapeTableView table = builtinLfShapeView();
  for (int i = 0; i < kLfShapeTableRows; ++i) {
    SCOPED_TRACE(i);
    const LfTableRuleRow rule = lfTableRuleRow(i);
    const double values[5] = {rule.te, rule.tp, rule.ta, rule.lnEpsilon, rule.lnAlpha};
    // The rule's double is rounded to float first and the bits are then compared, so even a
    // difference in the last place fails.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(rule.key)), std::bit_cast<std::uint32_t>(table.keys[i]));
    for (int c = 0; c < 5; ++c) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(values[c])), std::bit_cast<std::uint32_t>(row(i)[c]))
          << "column " << c;
    }
  }
}

TEST(LfShapeTable, LookupTakesEndRowsTableRowsAndInterpolates) {
  const ShapeTableView table = builtinLfShapeView();
  auto same = [](const LfShapeValues& v, const float* r) {
    return v.te == r[0] && v.tp == r[1] && v.ta == r[2] && v.lnEpsilon == r[3] && v.lnAlpha == r[4];
  };
  EXPECT_TRUE(same(lookupShape(table, 0.001f), row(0)));
  EXPECT_TRUE(same(lookupShape(table, -5.0f), row(0)));
  EXPECT_TRUE(same(lookupShape(table, 6.0f), row(255)));
  EXPECT_TRUE(same(lookupShape(table, 1e30f), row(255)));
  EXPECT_TRUE(same(lookupShape(table, INFINITY), row(255)));
  EXPECT_TRUE(same(lookupShape(table, -INFINITY), row(0)));
  // NaN cannot be ordered against the keys; it must take row 128, the first row of the table's
  // upper half, rather than an end row.
  EXPECT_TRUE(same(lookupShape(table, NAN), row(128)));
  // A key that is in the table must return its row exactly, with no rounding left over from the
  // interpolation.
  for (int i = 0; i < kLfShapeTableRows; ++i) EXPECT_TRUE(same(lookupShape(table, table.keys[i]), row(i))) << i;

  // Half way between two keys: the mean of the two rows, ln columns included.
  const float mid = 0.5f * (table.keys[100] + table.keys[101]);
  const LfShapeValues v = lookupShape(table, mid);
  EXPECT_NEAR(v.te, 0.5f * (row(100)[0] + row(101)[0]), 1e-6f);
  // Averaging logarithms means that the interpolated alpha is the geometric mean of its
  // neighbours, not the arithmetic one.
  EXPECT_NEAR(v.lnAlpha, 0.5f * (row(100)[4] + row(101)[4]), 1e-5f);
}

}  // namespace
}  // namespace morvanta
