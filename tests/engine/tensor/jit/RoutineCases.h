#pragma once

// Every VectorTensor operation that runs through a generated routine, as a
// table the kernel tests walk: name, input range, how closely it must match
// the portable oracle, and how to run it.

#include <cmath>
#include <functional>
#include <vector>

#include "engine/tensor/VectorTensor.h"
#include "support/KernelOracle.h"

namespace morvanta::test {

enum class Match {
  kExact,    // bit for bit (signed zeros compare equal)
  kOneUlp,   // within one unit in the last place
  kSmooth,   // within 1.5e-3 absolute
  kSoftmax,  // within 5e-3 absolute (the routine's exponential is approximate)
};

inline bool matchesOracle(Match match, float got, float want) {
  switch (match) {
    case Match::kExact:
      return got == want;
    case Match::kOneUlp:
      return ulpDistance(got, want) <= 1;
    case Match::kSmooth:
      return std::fabs(got - want) <= 1.5e-3f;
    case Match::kSoftmax:
      return std::fabs(got - want) <= 5e-3f;
  }
  return false;
}

struct RoutineCase {
  const char* name;
  float lo, hi;  // range of both sources and of the destination's old values
  Match match;
  std::function<void(const VectorTensor& a, const VectorTensor& b, VectorTensor& dst)> run;
};

inline const std::vector<RoutineCase>& routineCases() {
  static const std::vector<RoutineCase> cases = {
      {"combineInto", -2, 2, Match::kExact, [](auto& a, auto&, auto& d) { a.combineInto(d); }},
      {"combine", -2, 2, Match::kExact, [](auto& a, auto& b, auto& d) { a.combine(d, b); }},
      {"combineInto2", -2, 2, Match::kExact, [](auto& a, auto&, auto& d) { a.combineInto2(d); }},
      {"combine2", -2, 2, Match::kExact, [](auto& a, auto& b, auto& d) { a.combine2(d, b); }},
      {"scaleTo", -2, 2, Match::kExact, [](auto& a, auto&, auto& d) { a.scaleTo(d, 0.7f); }},
      // Positive terms: no cancellation, so a fused and a two-step result
      // differ by at most one unit.
      {"scaleAddTo", 0.5f, 2, Match::kOneUlp, [](auto& a, auto&, auto& d) { a.scaleAddTo(d, 0.7f); }},
      {"relu", -2, 2, Match::kExact, [](auto& a, auto&, auto& d) { a.relu(d); }},
      {"leakyRelu", -2, 2, Match::kExact, [](auto& a, auto&, auto& d) { a.leakyRelu(d, 0.1f); }},
      {"leakyRelu negative slope", -2, 2, Match::kExact, [](auto& a, auto&, auto& d) { a.leakyRelu(d, -0.3f); }},
      {"hyperbolicTangent", -20, 20, Match::kSmooth, [](auto& a, auto&, auto& d) { a.hyperbolicTangent(d); }},
      {"logisticSigmoid", -20, 20, Match::kSmooth, [](auto& a, auto&, auto& d) { a.logisticSigmoid(d); }},
      {"softmax", -8, 8, Match::kSoftmax, [](auto& a, auto&, auto& d) { a.softmax(d); }},
      {"softmaxWithCutoff", -8, 8, Match::kSoftmax,
       [](auto& a, auto&, auto& d) { static_cast<void>(a.softmaxWithCutoff(d, 0.0f)); }},
  };
  return cases;
}

}  // namespace morvanta::test
