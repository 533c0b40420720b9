#include "engine/tensor/numeric/EndpointCurveFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace morvanta {
namespace {

constexpr int kBasis = 4;
constexpr int kGridPoints = 500;

// rows x columns as an Eigen size, or std::bad_alloc when it would overflow.
void checkProduct(Eigen::Index rows, Eigen::Index columns) {
  if (rows < 0 || columns < 0) throw std::bad_alloc();
  if (columns != 0 && rows > std::numeric_limits<Eigen::Index>::max() / columns) throw std::bad_alloc();
  if (rows * columns > std::numeric_limits<Eigen::Index>::max() / static_cast<Eigen::Index>(sizeof(float)))
    throw std::bad_alloc();
}

}  // namespace

Eigen::VectorXf fitEndpointPolynomial(const Eigen::VectorXf& x, const Eigen::VectorXf& y, float lambda) {
  if (x.size() != y.size())
    throw std::invalid_argument("fitEndpointPolynomial: positions and samples differ in length");
  Eigen::Matrix4f system = lambda * Eigen::Matrix4f::Identity();
  Eigen::Vector4f rhs = Eigen::Vector4f::Zero();
  const Eigen::Index n = x.size();
  if (n > 0) {
    const float y0 = y[0], y1 = y[n - 1];
    for (Eigen::Index w = 0; w < n; ++w) {
      const float u = x[w];
      const float target = (y[w] - y0) - u * (y1 - y0);
      float column[kBasis];
      float power = u * u;
      for (int m = 0; m < kBasis; ++m) {
        column[m] = power - u;
        power *= u;
      }
      for (int k = 0; k < kBasis; ++k) {
        const float row = std::pow(u, static_cast<float>(k + 2)) - u;
        for (int m = 0; m < kBasis; ++m) system(k, m) += column[m] * row;
        rhs[k] += target * row;
      }
    }
  }
  // Column-pivoting QR: a rank-deficient system leaves the undetermined
  // coefficients at 0, and no pivot at all gives zeros throughout.
  const Eigen::ColPivHouseholderQR<Eigen::Matrix4f> qr(system);
  return Eigen::VectorXf(qr.solve(rhs));
}

EndpointCurveFit fitEndpointCurves(const Eigen::VectorXf& x, const Eigen::MatrixXf& samples, float lambda) {
  if (x.size() != samples.rows()) throw std::invalid_argument("fitEndpointCurves: one position per sample row");
  const Eigen::Index tracks = samples.cols(), n = samples.rows();
  checkProduct(kBasis, tracks);
  EndpointCurveFit fit;
  fit.coefficients.resize(kBasis, tracks);
  for (Eigen::Index j = 0; j < tracks; ++j) fit.coefficients.col(j) = fitEndpointPolynomial(x, samples.col(j), lambda);
  if (n > 0) {
    fit.startValues = samples.row(0).transpose();
    fit.endValues = samples.row(n - 1).transpose();
  } else {
    fit.startValues = Eigen::VectorXf::Zero(tracks);
    fit.endValues = Eigen::VectorXf::Zero(tracks);
  }
  return fit;
}

Eigen::MatrixXf evaluateEndpointCurves(const EndpointCurveFit& fit, const Eigen::VectorXf& u) {
  const Eigen::Index tracks = fit.startValues.size();
  if (fit.endValues.size() != tracks || (fit.coefficients.rows() != 0 && fit.coefficients.cols() != tracks))
    throw std::invalid_argument("evaluateEndpointCurves: the fit's parts differ in track count");
  checkProduct(u.size(), tracks);
  Eigen::MatrixXf points(u.size(), tracks);
  for (Eigen::Index j = 0; j < tracks; ++j) {
    const float slope =
        fit.endValues[j] - fit.startValues[j] - (fit.coefficients.rows() != 0 ? fit.coefficients.col(j).sum() : 0.0f);
    points.col(j) = Eigen::VectorXf::Constant(u.size(), fit.startValues[j]) + u * slope;
  }
  Eigen::VectorXf power = u;
  for (Eigen::Index k = 0; k < fit.coefficients.rows(); ++k) {
    power.array() *= u.array();  // u^(k+2)
    for (Eigen::Index j = 0; j < tracks; ++j) points.col(j) += power * fit.coefficients(k, j);
  }
  return points;
}

Eigen::VectorXf arcLengthParameters(const EndpointCurveFit& fit, float& totalLength, const Eigen::VectorXf& fractions) {
  const float step = 1.0f / static_cast<float>(kGridPoints - 1);
  Eigen::VectorXf grid(kGridPoints);
  for (int i = 0; i < kGridPoints - 1; ++i) grid[i] = static_cast<float>(i) * step;
  grid[kGridPoints - 1] = 1.0f;

  const Eigen::MatrixXf points = evaluateEndpointCurves(fit, grid);
  Eigen::VectorXf cumulative(kGridPoints);
  cumulative[0] = 0.0f;
  for (int i = 0; i + 1 < kGridPoints; ++i)
    cumulative[i + 1] = cumulative[i] + (points.row(i + 1) - points.row(i)).norm();
  totalLength = cumulative[kGridPoints - 1];

  // One forward sweep: each fraction starts from the previous one's segment.
  Eigen::VectorXf parameters(fractions.size());
  int segment = 0;
  for (Eigen::Index f = 0; f < fractions.size(); ++f) {
    const float target = fractions[f] * totalLength;
    while (segment < kGridPoints - 2 && target > cumulative[segment + 1]) ++segment;
    const float span = cumulative[segment + 1] - cumulative[segment];
    float q = span == 0.0f ? 0.0f : (target - cumulative[segment]) / span;
    if (!(q >= 0.0f)) q = 0.0f;  // also a NaN from 0 / 0
    q = std::min(q, 1.0f);
    parameters[f] = grid[segment] + q * (grid[segment + 1] - grid[segment]);
  }
  return parameters;
}

}  // namespace morvanta
