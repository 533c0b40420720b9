/*
 * Strict text-to-number parsing: the triple parser cuts its text at the commas and hands the
 * pieces to the number parser, and both write the caller's result only after the checks have
 * passed.
 */
#include "tools/common/CommandLineValues.h"

#include <cmath>
#include <cstdlib>

namespace morvanta::tools {

bool parseNumber(const std::string& text, double low, double high, bool whole, double& value) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "5x" leaves `end` on the x and is
  // refused. The negated range test also refuses NaN, which fails both comparisons.
  if (text.empty() || *end != '\0' || !(v >= low && v <= high) || (whole && v != std::floor(v))) return false;
  value = v;
  return true;
}

bool parseUnitTriple(const std::string& text, std::array<float, 3>& values) {
  std::array<float, 3> read{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The third piece takes the rest of the text, so "0,0,0,0" hands over "0,0" and is refused
    // there.
    const std::size_t comma = i + 1 < read.size() ? text.find(',', at) : text.size();
    if (comma == std::string::npos) return false;
    double v = 0.0;
    if (!parseNumber(text.substr(at, comma - at), 0.0, 1.0, false, v)) return false;
    read[i] = static_cast<float>(v);
    at = comma + 1;
  }
  values = read;
  return true;
}

}  // namespace morvanta::tools
