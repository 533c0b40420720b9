#pragma once

// Endpoint-constrained curve fitting
// ----------------------------------
// C tracks sampled at N positions (normally spread over [0, 1]) are each
// fitted with a polynomial of degree five that passes exactly through the
// track's first and last samples:
//   P(u) = y0 + u (y1 - y0) + sum_{k < 4} c_k (u^(k+2) - u),
// so P(0) = y0 and P(1) = y1 whatever the coefficients. The coefficients
// minimise the squared error plus lambda |c|^2, a ridge that keeps the curve
// near the straight line between the ends. The fitted set can be evaluated
// anywhere, and its arc length in C dimensions measured and inverted.
//
// Single-precision Eigen matrices, column-major; every result is new and
// owned by the caller. NaN samples propagate into the coefficients.
// Mismatched sizes throw std::invalid_argument; sizes whose products would
// overflow, and failed allocations, throw std::bad_alloc.

#include <Eigen/Dense>

namespace morvanta {

struct EndpointCurveFit {
  Eigen::MatrixXf coefficients;  // 4 x C: column j holds c0 .. c3 of track j
  Eigen::VectorXf startValues;   // C: each track's first sample (its value at 0)
  Eigen::VectorXf endValues;     // C: each track's last sample (its value at 1)
};

// The four coefficients of one track: positions x and samples y of the same
// length, lambda >= 0. With no samples, or a system without full rank, the
// undetermined coefficients are 0.
Eigen::VectorXf fitEndpointPolynomial(const Eigen::VectorXf& x, const Eigen::VectorXf& y, float lambda);

// One track per column of `samples` (N x C, one row per position of x).
// With no samples the start and end values are 0.
EndpointCurveFit fitEndpointCurves(const Eigen::VectorXf& x, const Eigen::MatrixXf& samples, float lambda);

// M x C: row i is the point (P_1(u[i]), ..., P_C(u[i])).
Eigen::MatrixXf evaluateEndpointCurves(const EndpointCurveFit& fit, const Eigen::VectorXf& u);

// Maps arc-length fractions (in [0, 1], non-decreasing) to curve parameters
// over a grid of 500 points, and stores the total arc length of the curve
// set over [0, 1] in totalLength. A fraction above 1 maps to 1; one smaller
// than its predecessor maps to the start of the predecessor's segment.
Eigen::VectorXf arcLengthParameters(const EndpointCurveFit& fit, float& totalLength, const Eigen::VectorXf& fractions);

}  // namespace morvanta
