// The column-major product kernels against the plain loop they replace: the
// same bits for every shape (full 32-row blocks, 8-row blocks, masked tails,
// partial column tiles, no columns), with and without a starting value in the output.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/tensor/cpu/ColumnMajorProduct.h"
#include "engine/tensor/cpu/HostFeatures.h"

namespace morvanta {
namespace {

void plainProduct(float* y, const float* a, const float* x, int rows, int columns) {
  for (int c = 0; c < columns; ++c)
    for (int r = 0; r < rows; ++r) y[r] += a[r + static_cast<std::size_t>(c) * rows] * x[c];
}

using Kernel = void (*)(float*, const float*, const float*, int, int);

void expectSameBits(Kernel kernel, const char* name) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  const int rowCounts[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 600};
  const int columnCounts[] = {0, 1, 3, 16, 17, 64, 1024};
  for (int rows : rowCounts) {
    for (int columns : columnCounts) {
      std::vector<float> a(static_cast<std::size_t>(rows) * columns), x(static_cast<std::size_t>(columns));
      for (float& v : a) v = value(random);
      for (float& v : x) v = value(random);
      // Guard cells on both sides catch a kernel that writes past the rows.
      std::vector<float> start(static_cast<std::size_t>(rows) + 16);
      for (float& v : start) v = value(random);
      std::vector<float> expected = start, got = start;
      plainProduct(expected.data() + 8, a.data(), x.data(), rows, columns);
      kernel(got.data() + 8, a.data(), x.data(), rows, columns);
      ASSERT_EQ(0, std::memcmp(expected.data(), got.data(), expected.size() * sizeof(float)))
          << name << ": " << rows << " x " << columns;
    }
  }
}

TEST(ColumnMajorProduct, EveryKernelRoundsLikeThePlainLoop) {
  expectSameBits(&columnMajorProductPortable, "portable");
  expectSameBits(&columnMajorProduct, "chosen");
  if (hostSupportsAvx2Fma()) expectSameBits(&columnMajorProductAvx, "avx");
}

}  // namespace
}  // namespace morvanta
