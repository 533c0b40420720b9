/*
 * Parses the 5-byte normalisation block and writes to config only after the length and epsilon
 * pass, so a rejected block leaves it unchanged.
 */
#include "engine/modules/NormConfig.h"

#include "engine/modules/ParameterWords.h"

namespace morvanta {

bool readNormConfig(const std::uint32_t* words, int length, NormConfig& config) {
  const ParameterWords block(words, length);
  if (!block.hasExactly(5)) return false;
  const float epsilon = block.float32(0);
  if (!std::isfinite(epsilon) || epsilon < 0.0f) return false;
  config.epsilon = epsilon;
  config.affine = (block.byte(4) & 1) != 0;
  return true;
}

}  // namespace morvanta
