#pragma once

namespace morvanta {

// f(context, x): the function whose root is sought.
using RootFunction = float (*)(void* context, float x);

// A root of f in [a, b] by Brent's method (inverse quadratic
// interpolation, secant steps and bisection), to 1e-8 in x or in f(x).
// The callback runs on the calling thread; context is passed through.
//
// - An end where f is exactly 0 is returned as it is.
// - Without a sign change between f(a) and f(b) (or when either is NaN) the
//   midpoint (a + b) / 2 is returned and *bracketed is set to false.
// - After 200 iterations the current best point is returned and *converged
//   is set to false (a function that returns NaN cannot loop forever).
// Both flags may be null; otherwise they are set on every call (converged
// is false whenever bracketed is).
float findBracketedRoot(RootFunction function, void* context, float a, float b, bool* bracketed = nullptr,
                        bool* converged = nullptr);

}  // namespace morvanta
