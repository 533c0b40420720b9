#pragma once

// The rules behind the built-in glottal shape table, in double precision.
// tools/lf_table_gen writes LfShapeTable.inc from them, and a test checks
// that the committed table is exactly what they give.
//
// Rows up to 208 take their times from Fant's regression on the shape
// parameter R (the key). Above it te and tp follow a monotone piecewise-cubic
// (PCHIP) curve in the row index through a few anchor rows, and ta the
// return-phase rule. eps and alpha are the exact non-zero roots of the
// return-phase condition and the area balance for the row's times.

#include <string>

namespace morvanta {

struct LfTableRuleRow {
  double key = 0.0;
  double te = 0.0;
  double tp = 0.0;
  double ta = 0.0;
  double lnEpsilon = 0.0;  // ln(eps / 0.005)
  double lnAlpha = 0.0;    // ln(alpha / 0.005)
};

// Row i (0 ... 255) of the built-in table.
LfTableRuleRow lfTableRuleRow(int i);

// The exact positive root eps of 1 - e^(-(1 - te) eps) - eps ta, for
// 0 < ta < 1 - te.
double exactLfEpsilon(double te, double ta);
// The exact root alpha of the open-phase area balance for these times and eps.
double exactLfAlpha(double te, double tp, double ta, double epsilon);

// The text of LfShapeTable.inc: 256 keys, then 256 rows of five values, as
// float literals that read back to the same floats.
std::string lfShapeTableSource();
// One row as the tool prints it.
std::string lfShapeRowText(int i);

}  // namespace morvanta
