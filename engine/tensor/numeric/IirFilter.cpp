/*
 * Filters a whole signal in one call, writing the outputs into a block it allocates for the
 * caller. The first outputs go through a bounds-checked routine, since part of their history would
 * lie before the signal; a fixed-size loop then finishes the job when the coefficient counts allow
 * it. Outputs are made in ascending order because each one reads earlier ones back from the same
 * block.
 */
#include "engine/tensor/numeric/IirFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace morvanta {
namespace {

// One output by the general rule.
inline float filteredSample(const float* b, int nb, const float* a, int na, const float* x, const float* y, int i) {
  float sum = 0.0f;
  for (int j = 0; j < nb && j <= i; ++j) sum += b[j] * x[i - j];
  for (int k = 1; k < na && k <= i; ++k) sum -= a[k] * y[i - k];
  return sum;
}

// The same rule with L coefficients on each side and every index valid
// (i >= L - 1), in the same order of operations.
template <int L>
void filterSteadyState(const float* b, const float* a, const float* x, float* y, int length) {
  for (int i = L - 1; i < length; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < L; ++j) sum += b[j] * x[i - j];
    for (int k = 1; k < L; ++k) sum -= a[k] * y[i - k];
    y[i] = sum;
  }
}

}  // namespace

float* iirFilter(const float* b, int nb, const float* a, int na, const float* x, int length) {
  const std::int64_t outputs = std::max(length, 0);
  // Summed in 64 bits so that a length near the int limit cannot wrap. Length 5 with nb = 3 and na
  // = 2 gives 5 + 3 - 1 = 7 floats.
  const std::int64_t size = std::max<std::int64_t>(outputs + std::max({nb, na, 1}) - 1, 1);
  if (static_cast<std::uint64_t>(size) > SIZE_MAX / sizeof(float)) throw std::bad_alloc();
  auto* y = static_cast<float*>(std::calloc(static_cast<std::size_t>(size), sizeof(float)));
  if (y == nullptr) throw std::bad_alloc();
  if (nb <= 0 || length <= 0) return y;
  if (na < 1) na = 1;

  const int unrolled = nb == na && nb >= 2 && nb <= 6 ? nb : 0;
  // With three coefficients a side, outputs 0 and 1 are made here and the unrolled loop starts at
  // i = 2, whose oldest input is x[0]. Without an unrolled size this loop makes every output.
  const int warmUp = unrolled != 0 ? std::min(length, unrolled - 1) : length;
  for (int i = 0; i < warmUp; ++i) y[i] = filteredSample(b, nb, a, na, x, y, i);
  switch (unrolled) {
    case 2:
      filterSteadyState<2>(b, a, x, y, length);
      break;
    case 3:
      filterSteadyState<3>(b, a, x, y, length);
      break;
    case 4:
      filterSteadyState<4>(b, a, x, y, length);
      break;
    case 5:
      filterSteadyState<5>(b, a, x, y, length);
      break;
    case 6:
      filterSteadyState<6>(b, a, x, y, length);
      break;
    default:
      break;
  }
  return y;
}

}  // namespace morvanta
