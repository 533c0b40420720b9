/*
 * Packs a keyed glottal shape table into a parameter block and copies the built-in table into
 * vectors that can feed it.
 */
#include "engine/modelwriter/ExcitationBuilders.h"

#include <stdexcept>

#include "engine/ops/NodeKeys.h"
#include "engine/voice/LfShapeTable.h"

namespace morvanta::build {

NodeSpec glottalParams(bool enabled, float period, const std::vector<float>& keys, const std::vector<float>& rows) {
  // Two keys need ten values, so the key count written below also tells a reader how many values
  // follow.
  if (rows.size() != 5 * keys.size()) throw std::invalid_argument("glottalParams: five values per key");
  ParamWriter p;
  p.u32(enabled ? 1u : 0u).f32(period).u32(static_cast<std::uint32_t>(keys.size()));
  for (float key : keys) p.f32(key);
  for (float value : rows) p.f32(value);
  return NodeSpec(keys::kGlottalParamsNode, p.take());
}

GlottalTable builtinGlottalTable() {
  const ShapeTableView view = builtinLfShapeView();
  GlottalTable table;
  table.keys.assign(view.keys, view.keys + view.count);
  table.rows.assign(view.rows, view.rows + 5 * view.count);
  return table;
}

}  // namespace morvanta::build
