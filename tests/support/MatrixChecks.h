#pragma once

// Shared checks of the matrix tests: a JIT product against the product of
// the same weights on the portable oracle, within the float rounding bound
// (terms + 1) x 2^-23 x the sum of the terms' magnitudes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/tensor/DenseMatrix.h"
#include "engine/tensor/VectorTensor.h"
#include "support/KernelOracle.h"

namespace morvanta::test {

// out = W x (and out += W x with `accumulate`) in double for a dense matrix,
// with the magnitude sum that bounds the rounding.
struct Reference {
  std::vector<double> value;
  std::vector<double> magnitude;
};

inline Reference denseReference(const DenseMatrix& w, const std::vector<float>& x, const std::vector<float>* start) {
  Reference ref{std::vector<double>(static_cast<std::size_t>(w.rows())),
                std::vector<double>(static_cast<std::size_t>(w.rows()))};
  for (int r = 0; r < w.rows(); ++r) {
    double sum = start ? (*start)[static_cast<std::size_t>(r)] : 0.0;
    double magnitude = std::fabs(sum);
    for (int c = 0; c < w.columns(); ++c) {
      const double term = static_cast<double>(w.get(r, c)) * x[static_cast<std::size_t>(c)];
      sum += term;
      magnitude += std::fabs(term);
    }
    ref.value[static_cast<std::size_t>(r)] = sum;
    ref.magnitude[static_cast<std::size_t>(r)] = magnitude;
  }
  return ref;
}

inline void expectNearReference(const VectorTensor& got, const Reference& ref, int terms, const std::string& what) {
  for (std::size_t r = 0; r < ref.value.size(); ++r) {
    const double bound = (terms + 1) * 0x1p-23 * ref.magnitude[r] + 1e-30;
    ASSERT_NEAR(got.get(static_cast<int>(r)), ref.value[r], bound) << what << " output " << r;
  }
}

}  // namespace morvanta::test
