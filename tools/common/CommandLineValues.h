#pragma once

// Number arguments of the command-line tools, read strictly: the whole text
// must be the number, within its bounds.

#include <array>
#include <string>

namespace morvanta::tools {

// A number from `low` to `high` (a whole one when `whole`); false leaves
// `value` as it was.
bool parseNumber(const std::string& text, double low, double high, bool whole, double& value);

// "A,B,C", each from 0 to 1 (the generator values x, y and hue).
bool parseUnitTriple(const std::string& text, std::array<float, 3>& values);

}  // namespace morvanta::tools
