#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace morvanta {

// The parameters of one synthesised sample of LfGlottalSource, as handed to
// and returned by its pulse callback.
struct GlottalPulseParams {
  std::int32_t pulseIndex = 0;  // completed pulse periods since reset
  std::int32_t sampleRate = 0;  // the synthesis rate, Hz
  float f0 = 0.0f;              // Hz
  float voicing = 0.0f;         // 0 ... 1; in a returned record the sample's amplitude factor
  float phase = 0.0f;           // position in the period, [0, 1)
  float te = 0.0f;
  float tp = 0.0f;
  float ta = 0.0f;
};

// Called once per render with the list to append the sounded records to,
// the render's records, their count and whether the stream ends. It may
// change, drop or hold back records: the n-th returned record sounds the
// n-th sample not yet sounded. Records beyond those given are dropped.
using PulseCallback = std::function<void(std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* pulses,
                                         int count, bool ended)>;

// The default callback: appends the records unchanged.
void copyPulseParams(std::vector<GlottalPulseParams>& sounded, const GlottalPulseParams* pulses, int count, bool ended);

}  // namespace morvanta
