#pragma once

// Builders of the voice engine's excitation data nodes.

#include <vector>

#include "engine/modelwriter/ModelWriter.h"

namespace morvanta::build {

// A glottal shape table: ascending keys, and five values per key (te, tp,
// ta, ln(eps / T), ln(alpha / T)).
struct GlottalTable {
  std::vector<float> keys;
  std::vector<float> rows;
};

// A GlottalParamsNode: mode word (1 when enabled), the reference period T,
// the row count, the keys and the rows. Checks nothing (so tests can write
// tables the factory must refuse) beyond rows holding five values per key.
NodeSpec glottalParams(bool enabled, float period, const std::vector<float>& keys, const std::vector<float>& rows);

// The built-in 256-row table, for T = 0.005 s.
GlottalTable builtinGlottalTable();

}  // namespace morvanta::build
