#pragma once

// The predefined voices' design table (predefined_voices.tsv): per name the
// timbre editor's character position, hue and the pitch statistics that
// suit the voice's range.

#include <array>
#include <string>
#include <vector>

namespace morvanta {

struct PredefinedVoiceRow {
  std::string name;
  float x = 0.5f;
  float y = 0.5f;
  float hue = 0.0f;
  std::array<float, 5> quantiles{};
};

// Rows in file order; false with `error` set on a malformed line.
bool readPredefinedVoiceTable(const std::string& path, std::vector<PredefinedVoiceRow>& rows, std::string& error);

}  // namespace morvanta
