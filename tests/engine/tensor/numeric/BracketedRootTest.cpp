// findBracketedRoot on functions with known roots, and its two failure flags.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/tensor/numeric/BracketedRoot.h"

namespace morvanta {
namespace {

// Checks findBracketedRoot on functions whose roots are known beforehand. The solver takes a plain
// function pointer and an untyped context; call casts that context back to Counted, adds one to
// its count and forwards x, so a test can limit the evaluations as well as check the result. Flags
// that are checked start at the opposite of the expected value, so one that is never written fails
// the test.
struct Counted {
  float (*f)(float);
  int calls = 0;
};

float call(void* context, float x) {
  auto* counted = static_cast<Counted*>(context);
  ++counted->calls;
  return counted->f(x);
}

TEST(FindBracketedRoot, FindsRoots) {
  struct Case {
    const char* name;
    float (*f)(float);
    float a, b, root, tolerance;
  };
  const Case cases[] = {
      {"x^2 - 2", [](float x) { return x * x - 2.0f; }, 1.0f, 2.0f, 1.4142135f, 1e-7f},
      {"reversed ends", [](float x) { return x * x - 2.0f; }, 2.0f, 1.0f, 1.4142135f, 1e-7f},
      {"cos x", [](float x) { return std::cos(x); }, 1.0f, 2.0f, 1.5707964f, 2e-7f},
      {"cube", [](float x) { return x * x * x - 0.3f; }, -1.0f, 3.0f, std::cbrt(0.3f), 2e-7f},
      {"steep", [](float x) { return std::exp(20.0f * x) - 3.0f; }, -1.0f, 1.0f, std::log(3.0f) / 20.0f, 1e-7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh counter for each case, so the limit of 60 evaluations holds for each function
    // separately.
    Counted counted{c.f};
    bool bracketed = false, converged = false;
    const float root = findBracketedRoot(call, &counted, c.a, c.b, &bracketed, &converged);
    // Floats between 1 and 2 lie about 1.19e-7 apart, so a tolerance of 1e-7 around 1.4142135f
    // accepts that one float, while 2e-7 around 1.5707964f also admits its direct neighbours.
    EXPECT_NEAR(root, c.root, c.tolerance);
    EXPECT_TRUE(bracketed);
    EXPECT_TRUE(converged);
    EXPECT_LT(counted.calls, 60);
  }
}

TEST(FindBracketedRoot, WithoutASignChangeReturnsTheMidpoint) {
  Counted counted{[](float x) { return x * x + 1.0f; }};
  bool bracketed = true, converged = true;
  // f(1) = 2 and f(2) = 5 share a sign, so the result is (1 + 2) / 2 = 1.5.
  EXPECT_EQ(findBracketedRoot(call, &counted, 1.0f, 2.0f, &bracketed, &converged), 1.5f);
  EXPECT_FALSE(bracketed);
  EXPECT_FALSE(converged);
  EXPECT_EQ(findBracketedRoot(call, &counted, 1.0f, 2.0f), 1.5f);  // the flags are optional
}

TEST(FindBracketedRoot, AnExactZeroAtAnEndIsReturned) {
  Counted counted{[](float x) { return x - 1.0f; }};
  bool bracketed = false;
  EXPECT_EQ(findBracketedRoot(call, &counted, 1.0f, 4.0f, &bracketed), 1.0f);
  EXPECT_TRUE(bracketed);
  // The same zero, now at the second end: f(-3) = -4 and f(1) = 0.
  EXPECT_EQ(findBracketedRoot(call, &counted, -3.0f, 1.0f), 1.0f);
}

// End values whose product underflows to zero still count as a sign change:
// the end where f is within the tolerance is the root, not the midpoint.
TEST(FindBracketedRoot, ProductUnderflowStillBrackets) {
  // f(0) = -1e-40 and f(1) = 1e-6. Their product, -1e-46, is smaller than the least float
  // subnormal, about 1.4e-45, and rounds to zero.
  Counted counted{[](float x) { return 1e-6f * x - 1e-40f * (1.0f - x); }};
  bool bracketed = false;
  const float root = findBracketedRoot(call, &counted, 0.0f, 1.0f, &bracketed);
  EXPECT_TRUE(bracketed);
  EXPECT_EQ(root, 0.0f);
}

TEST(FindBracketedRoot, NaNStopsWithinTheIterationCap) {
  // A sign change at the ends, NaN everywhere inside.
  Counted counted{[](float x) {
    if (x == 0.0f) return -1.0f;
    if (x == 1.0f) return 1.0f;
    return std::numeric_limits<float>::quiet_NaN();
  }};
  bool converged = true;
  findBracketedRoot(call, &counted, 0.0f, 1.0f, nullptr, &converged);
  EXPECT_LE(counted.calls, 202);

  // NaN ends show no sign change, as every ordered comparison with NaN is false, so the midpoint
  // 0.5 comes back.
  Counted nanEnd{[](float) { return std::numeric_limits<float>::quiet_NaN(); }};
  bool bracketed = true;
  EXPECT_EQ(findBracketedRoot(call, &nanEnd, 0.0f, 1.0f, &bracketed), 0.5f);
  EXPECT_FALSE(bracketed);
}

}  // namespace
}  // namespace morvanta
