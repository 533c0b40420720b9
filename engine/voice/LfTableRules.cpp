#include "engine/voice/LfTableRules.h"

#include <cmath>
#include <cstdio>

#include "engine/tensor/EngineCheck.h"
#include "engine/voice/LfShapeTable.h"

namespace morvanta {
namespace {

constexpr double kPeriod = 0.005;
constexpr int kLastRegressionRow = 208;

// Rows above the regression: te and tp run through these anchors.
constexpr int kAnchorCount = 8;
constexpr double kAnchorRow[kAnchorCount] = {208, 209, 216, 224, 232, 240, 248, 255};
constexpr double kAnchorTe[kAnchorCount - 1] = {0.77925, 0.818193, 0.855081, 0.885262, 0.909954, 0.930157, 0.944797};
constexpr double kAnchorTp[kAnchorCount - 1] = {0.532153, 0.525702, 0.51959, 0.514588, 0.510496, 0.507146, 0.504719};

double rowKey(int i) { return 0.01 * std::pow(600.0, static_cast<double>(i) / 255.0); }

struct Times {
  double te, tp, ta;
};

// Fant's regression of te, tp and ta on R, with Ra floored at 1e-6.
Times regressionTimes(double r) {
  const double ra = std::fmax((-1.0 + 4.8 * r) / 100.0, 1e-6);
  const double rk = (22.4 + 11.8 * r) / 100.0;
  const double rg = rk * (0.5 + 1.2 * rk) / (4.0 * (0.11 * r - ra * (0.5 + 1.2 * rk)));
  const double tp = 1.0 / (2.0 * rg);
  return {tp * (1.0 + rk), tp, ra};
}

int sign(double v) { return (v > 0.0) - (v < 0.0); }

// Monotone piecewise-cubic Hermite interpolation (Fritsch-Carlson slopes,
// three-point ends limited to keep the shape).
double pchip(const double* x, const double* y, int n, double at) {
  double h[kAnchorCount], d[kAnchorCount], m[kAnchorCount];
  for (int k = 0; k + 1 < n; ++k) {
    h[k] = x[k + 1] - x[k];
    d[k] = (y[k + 1] - y[k]) / h[k];
  }
  for (int k = 1; k + 1 < n; ++k) {
    if (sign(d[k - 1]) * sign(d[k]) <= 0) {
      m[k] = 0.0;
    } else {
      const double w1 = 2.0 * h[k] + h[k - 1], w2 = h[k] + 2.0 * h[k - 1];
      m[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
    }
  }
  auto endSlope = [](double h0, double h1, double d0, double d1) {
    double s = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
    if (sign(s) != sign(d0)) return 0.0;
    if (sign(d0) != sign(d1) && std::fabs(s) > 3.0 * std::fabs(d0)) return 3.0 * d0;
    return s;
  };
  m[0] = endSlope(h[0], h[1], d[0], d[1]);
  m[n - 1] = endSlope(h[n - 2], h[n - 3], d[n - 2], d[n - 3]);

  int k = 0;
  while (k + 2 < n && at > x[k + 1]) ++k;
  const double t = (at - x[k]) / h[k];
  const double t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h[k] * m[k] + (-2 * t3 + 3 * t2) * y[k + 1] +
         (t3 - t2) * h[k] * m[k + 1];
}

// Bisection to the last representable step: the functions here are cheap
// and the table is made once.
template <typename F>
double bisect(F f, double low, double high) {
  const double fLow = f(low);
  for (int i = 0; i < 2000; ++i) {
    const double mid = high / low > 4.0 && low > 0.0 ? std::sqrt(low * high) : 0.5 * (low + high);
    if (mid <= low || mid >= high) break;
    if ((f(mid) > 0.0) == (fLow > 0.0)) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return 0.5 * (low + high);
}

void appendFloat(std::string& out, double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8ef", static_cast<double>(static_cast<float>(v)));
  out += text;
}

}  // namespace

double exactLfEpsilon(double te, double ta) {
  ENGINE_CHECK(ta > 0.0 && ta < 1.0 - te, "exactLfEpsilon: ta must lie in (0, 1 - te)");
  // f(eps) / eps, positive near 0 and negative at 1 / ta: its root is the
  // non-zero root of f.
  auto g = [&](double e) { return -std::expm1(-(1.0 - te) * e) / e - ta; };
  return bisect(g, 1e-300, 1.0 / ta);
}

double exactLfAlpha(double te, double tp, double ta, double epsilon) {
  const double wg = M_PI / tp, s = std::sin(wg * te), c = std::cos(wg * te);
  const double e1 = std::exp(epsilon * (te - 1.0));
  const double area = (te - 1.0) * e1 / (ta * epsilon) + (1.0 - e1) / (epsilon * epsilon * ta);
  auto g = [&](double a) { return s * area * a * a + s * a + wg * std::exp(-a * te) + (wg * wg * s * area - wg * c); };
  // g runs from +inf (alpha -> -inf) to -inf (s < 0, area > 0): widen the
  // bracket until it changes sign.
  double low = 0.0, high = 1.0;
  while (g(low) <= 0.0) low = 2.0 * low - 1.0;
  while (g(high) >= 0.0) high *= 2.0;
  return bisect(g, low, high);
}

LfTableRuleRow lfTableRuleRow(int i) {
  ENGINE_CHECK(i >= 0 && i < kLfShapeTableRows, "lfTableRuleRow: row out of range");
  LfTableRuleRow row;
  row.key = rowKey(i);
  const double r = row.key;
  if (i <= kLastRegressionRow) {
    const Times t = regressionTimes(r);
    row.te = t.te;
    row.tp = t.tp;
    row.ta = t.ta;
  } else {
    double te[kAnchorCount], tp[kAnchorCount];
    const Times first = regressionTimes(rowKey(kLastRegressionRow));
    te[0] = first.te;
    tp[0] = first.tp;
    for (int k = 1; k < kAnchorCount; ++k) {
      te[k] = kAnchorTe[k - 1];
      tp[k] = kAnchorTp[k - 1];
    }
    row.te = pchip(kAnchorRow, te, kAnchorCount, i);
    row.tp = pchip(kAnchorRow, tp, kAnchorCount, i);
    row.ta = r <= 2.7 ? (-1.0 + 4.8 * r) / 100.0 : 0.323 / r;
  }
  const double epsilon = exactLfEpsilon(row.te, row.ta);
  const double alpha = exactLfAlpha(row.te, row.tp, row.ta, epsilon);
  row.lnEpsilon = std::log(epsilon / kPeriod);
  row.lnAlpha = std::log(alpha / kPeriod);
  return row;
}

std::string lfShapeTableSource() {
  std::string out =
      "// Generated by tools/lf_table_gen; do not edit.\n"
      "// 256 shape keys, then per row: te, tp, ta, ln(eps / 0.005), ln(alpha / 0.005).\n";
  LfTableRuleRow rows[kLfShapeTableRows];
  for (int i = 0; i < kLfShapeTableRows; ++i) rows[i] = lfTableRuleRow(i);
  for (int i = 0; i < kLfShapeTableRows; ++i) {
    appendFloat(out, rows[i].key);
    out += (i % 4 == 3) ? ",\n" : ", ";
  }
  for (const LfTableRuleRow& row : rows) {
    for (double v : {row.te, row.tp, row.ta, row.lnEpsilon}) {
      appendFloat(out, v);
      out += ", ";
    }
    appendFloat(out, row.lnAlpha);
    out += ",\n";
  }
  return out;
}

std::string lfShapeRowText(int i) {
  const LfTableRuleRow row = lfTableRuleRow(i);
  char text[200];
  std::snprintf(text, sizeof text, "row %d key %.9g te %.9g tp %.9g ta %.9g ln_eps %.9g ln_alpha %.9g\n", i, row.key,
                row.te, row.tp, row.ta, row.lnEpsilon, row.lnAlpha);
  return text;
}

}  // namespace morvanta
