#include "PredefinedVoiceTable.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace morvanta {

bool readPredefinedVoiceTable(const std::string& path, std::vector<PredefinedVoiceRow>& rows, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    PredefinedVoiceRow row;
    std::string value;
    std::vector<std::string> parts;
    while (std::getline(fields, value, '\t')) parts.push_back(value);
    if (parts.size() != 9) {
      error = path + ":" + std::to_string(number) + ": expected 9 tab-separated fields";
      return false;
    }
    row.name = parts[0];
    try {
      row.x = std::stof(parts[1]);
      row.y = std::stof(parts[2]);
      row.hue = std::stof(parts[3]);
      for (int q = 0; q < 5; ++q)
        row.quantiles[static_cast<std::size_t>(q)] = std::stof(parts[static_cast<std::size_t>(4 + q)]);
    } catch (const std::exception&) {
      error = path + ":" + std::to_string(number) + ": a value is not a number";
      return false;
    }
    const auto unit = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
    if (!unit(row.x) || !unit(row.y) || !unit(row.hue)) {
      error = path + ":" + std::to_string(number) + ": x, y and hue must lie in 0 … 1";
      return false;
    }
    rows.push_back(row);
  }
  return true;
}

}  // namespace morvanta
