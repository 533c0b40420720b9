// The endpoint-constrained fit, its evaluation and the arc-length map.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/tensor/numeric/EndpointCurveFit.h"

namespace morvanta {
namespace {

// Checks curves that are pinned to their first and last samples and fitted in between, one curve
// per sample column. Samples at even positions in [0, 1] go through fitEndpointCurves into an
// EndpointCurveFit, which holds the end values and four coefficients per column for what bends
// away from the straight line. That fit then feeds evaluateEndpointCurves, which gives points, and
// arcLengthParameters, which turns fractions of the length into curve parameters and reports the
// total length.
Eigen::VectorXf positions(int n) { return Eigen::VectorXf::LinSpaced(n, 0.0f, 1.0f); }

TEST(EndpointCurveFit, SamplesOnTheLineGiveZeroCoefficients) {
  const Eigen::VectorXf x = positions(40);
  Eigen::MatrixXf samples(40, 2);
  // Both columns lie on the line between their own ends, so nothing is left for the coefficients,
  // and the ridge weight lambda has nothing to shrink.
  samples.col(0) = 0.5f + 1.5f * x.array();
  samples.col(1) = -2.0f - 0.75f * x.array();
  for (const float lambda : {0.0f, 0.01f, 0.03f, 1.0f}) {
    SCOPED_TRACE(lambda);
    const EndpointCurveFit fit = fitEndpointCurves(x, samples, lambda);
    EXPECT_LE(fit.coefficients.cwiseAbs().maxCoeff(), 1e-4f);
    // x[0] is exactly 0, so the first samples are exactly 0.5 and -2.0 and can be compared without
    // a tolerance.
    EXPECT_EQ(fit.startValues[0], 0.5f);
    EXPECT_EQ(fit.startValues[1], -2.0f);
    EXPECT_FLOAT_EQ(fit.endValues[0], samples(39, 0));
  }
}

// A quintic with the given ends is reproduced with lambda 0. The normal
// equations of this basis have a condition number near 1.5e6, so in single
// precision the coefficients come out within about 0.2 and the curve's
// values within about 1e-3 of the quintic's.
TEST(EndpointCurveFit, ReproducesAQuinticWithoutRidge) {
  const Eigen::VectorXf x = positions(64);
  const float y0 = 0.2f, y1 = -0.4f, c[4] = {1.5f, -2.0f, 0.75f, 0.5f};
  // Each term u^(k+2) - u vanishes at u = 0 and u = 1, so the curve runs from y0 to y1 whatever c
  // holds. The last term, k = 3, brings in u^5.
  auto quintic = [&](float u) {
    float value = y0 + u * (y1 - y0);
    for (int k = 0; k < 4; ++k) value += c[k] * (std::pow(u, static_cast<float>(k + 2)) - u);
    return value;
  };
  Eigen::MatrixXf samples(64, 1);
  for (int i = 0; i < 64; ++i) samples(i, 0) = quintic(x[i]);
  const EndpointCurveFit fit = fitEndpointCurves(x, samples, 0.0f);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(fit.coefficients(k, 0), c[k], 0.3f) << k;
  // 101 even points instead of the 64 sample positions, so the curve is also checked between the
  // samples.
  const Eigen::VectorXf u = Eigen::VectorXf::LinSpaced(101, 0.0f, 1.0f);
  const Eigen::MatrixXf values = evaluateEndpointCurves(fit, u);
  for (int i = 0; i < 101; ++i) EXPECT_NEAR(values(i, 0), quintic(u[i]), 1e-3f) << u[i];
  // With the ridge, the same samples are pulled towards the straight line.
  const EndpointCurveFit ridged = fitEndpointCurves(x, samples, 1.0f);
  EXPECT_LT(ridged.coefficients.norm(), fit.coefficients.norm());
}

TEST(EndpointCurveFit, EndsAreExact) {
  const Eigen::VectorXf x = positions(30);
  Eigen::MatrixXf samples(30, 3);
  for (int i = 0; i < 30; ++i) {
    samples(i, 0) = std::sin(3.0f * x[i]) + 0.3f;
    samples(i, 1) = x[i] * x[i] * x[i] - 0.7f;
    samples(i, 2) = std::cos(5.0f * x[i]);
  }
  const EndpointCurveFit fit = fitEndpointCurves(x, samples, 0.01f);
  Eigen::VectorXf ends(2);
  ends << 0.0f, 1.0f;
  const Eigen::MatrixXf values = evaluateEndpointCurves(fit, ends);
  for (int j = 0; j < 3; ++j) {
    // At u = 0 the line and the u^(k+2) - u terms leave just the start value, so equality is
    // exact. At u = 1 several terms are added, hence the small tolerance.
    EXPECT_EQ(values(0, j), samples(0, j));
    EXPECT_NEAR(values(1, j), samples(29, j), 1e-5f);
  }
}

TEST(EndpointCurveFit, StraightLineArcLength) {
  Eigen::VectorXf x = positions(10);
  // The vector becomes a matrix of one column, the curve y = x. Its length is 1 and its speed
  // constant, so each parameter should equal its fraction.
  const EndpointCurveFit fit = fitEndpointCurves(x, Eigen::MatrixXf(x), 0.03f);
  float total = 0.0f;
  Eigen::VectorXf fractions(7);
  fractions << 0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f, 1.5f;
  const Eigen::VectorXf parameters = arcLengthParameters(fit, total, fractions);
  EXPECT_NEAR(total, 1.0f, 1e-5f);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(parameters[i], fractions[i], 1e-5f) << fractions[i];
  EXPECT_EQ(parameters[0], 0.0f);
  EXPECT_NEAR(parameters[6], 1.0f, 1e-6f);  // beyond the end: the end
}

// A fraction smaller than its predecessor gives the start of the segment
// found for the predecessor: the sweep never goes back.
TEST(EndpointCurveFit, DecreasingFractionsStayOnTheirSegment) {
  const Eigen::VectorXf x = positions(10);
  const EndpointCurveFit fit = fitEndpointCurves(x, Eigen::MatrixXf(x), 0.0f);
  float total = 0.0f;
  Eigen::VectorXf fractions(2);
  fractions << 0.5f, 0.2f;
  const Eigen::VectorXf parameters = arcLengthParameters(fit, total, fractions);
  // The segments are 1/499 wide. For the fraction 0.5 the quotient is 249.5, the floor 249, and
  // the segment starts at 249/499, about 0.499. The second fraction, 0.2, must give that value and
  // not 0.2, which the check against 0.49 confirms.
  const float step = 1.0f / 499.0f;
  const float segmentStart = std::floor(parameters[0] / step) * step;
  EXPECT_NEAR(parameters[1], segmentStart, 1e-6f);
  EXPECT_GT(parameters[1], 0.49f);
}

TEST(EndpointCurveFit, StillCurveHasNoLength) {
  EndpointCurveFit fit;
  // Built by hand: with equal ends and zero coefficients the curve stays at one point. A fraction
  // of a zero length has no unique parameter, and the expected answer is 0, not a NaN from
  // dividing by the length.
  fit.coefficients = Eigen::MatrixXf::Zero(4, 2);
  fit.startValues = Eigen::VectorXf::Constant(2, 0.3f);
  fit.endValues = fit.startValues;
  float total = -1.0f;
  Eigen::VectorXf fractions(3);
  fractions << 0.0f, 0.5f, 1.0f;
  const Eigen::VectorXf parameters = arcLengthParameters(fit, total, fractions);
  EXPECT_EQ(total, 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(parameters[i], 0.0f);

  // The total is preset to -1, so reading 0 shows it is written even when no fractions are asked
  // for.
  float emptyTotal = -1.0f;
  const Eigen::VectorXf none = arcLengthParameters(fit, emptyTotal, Eigen::VectorXf());
  EXPECT_EQ(none.size(), 0);
  EXPECT_EQ(emptyTotal, 0.0f);
}

TEST(EndpointCurveFit, EmptyFractionsStillMeasureTheLength) {
  const Eigen::VectorXf x = positions(5);
  Eigen::MatrixXf samples(5, 2);
  // The columns move by 3 and 4, so the length is sqrt(9 + 16) = 5. The parameter itself does not
  // count as a coordinate, or the length would be sqrt(26).
  samples.col(0) = 3.0f * x;
  samples.col(1) = 4.0f * x;
  const EndpointCurveFit fit = fitEndpointCurves(x, samples, 0.0f);
  float total = 0.0f;
  EXPECT_EQ(arcLengthParameters(fit, total, Eigen::VectorXf()).size(), 0);
  EXPECT_NEAR(total, 5.0f, 1e-4f);
}

TEST(EndpointCurveFit, NoSamplesGiveTheStraightLine) {
  const Eigen::VectorXf empty;
  EXPECT_EQ(fitEndpointPolynomial(empty, empty, 0.0f), Eigen::Vector4f::Zero());
  // No rows but three columns: there is no first or last sample to read, yet the result keeps its
  // shape, 4 x 3 coefficients and three start values.
  const EndpointCurveFit fit = fitEndpointCurves(empty, Eigen::MatrixXf(0, 3), 0.01f);
  EXPECT_EQ(fit.coefficients, Eigen::MatrixXf::Zero(4, 3));
  EXPECT_EQ(fit.startValues.size(), 3);
}

TEST(EndpointCurveFit, MismatchedSizesAreRejected) {
  // The number of positions must equal the number of sample rows; here it is 4 against 5.
  EXPECT_THROW(fitEndpointPolynomial(positions(4), positions(5), 0.0f), std::invalid_argument);
  EXPECT_THROW(fitEndpointCurves(positions(4), Eigen::MatrixXf::Zero(5, 2), 0.0f), std::invalid_argument);
}

TEST(EndpointCurveFit, NaNSamplesPropagate) {
  Eigen::VectorXf y = positions(8);
  // An interior sample, so the NaN reaches the coefficients through the fit's sums and not through
  // an end value.
  y[3] = std::nanf("");
  const Eigen::VectorXf c = fitEndpointPolynomial(positions(8), y, 0.01f);
  EXPECT_TRUE(c.hasNaN());
}

}  // namespace
}  // namespace morvanta
