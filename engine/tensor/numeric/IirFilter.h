#pragma once

namespace morvanta {

// Direct-form recursive filter:
//   y[i] = sum_{j < nb} b[j] x[i - j]  -  sum_{1 <= k < na} a[k] y[i - k]
// for 0 <= i < length, terms with a negative index left out; a[0] is never
// read and counts as 1. Every output follows this rule, whatever the
// coefficient counts (nb = na = 2 .. 6 run an unrolled copy of it that gives
// the same results bit for bit).
//
// Returns a new zero-filled block of max(length, 0) + max(nb, na, 1) - 1
// floats (at least one) holding the output in its first `length` entries;
// release it with std::free. nb <= 0 or length <= 0 give a zero block; na <=
// 1 means no feedback; x is never read past `length`. Throws std::bad_alloc
// when the block cannot be had.
float* iirFilter(const float* b, int nb, const float* a, int na, const float* x, int length);

}  // namespace morvanta
