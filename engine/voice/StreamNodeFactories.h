#pragma once

namespace morvanta {

class NodeRegistry;

// Registers the factories of CepstralStreamNode, LogPolarStreamNode and
// DirectCepstralStreamNode under the keys of the same names (NodeKeys.h).
//
// Parameter blocks, little-endian, the 32-bit values at bytes 5 and 9
// unaligned:
//   bytes 0-3  framesPerWindow, even, 2 ... 64
//   byte 4     flags, bit 0 clear
//   bytes 5-8  a positive count (log-polar: the hop the model was made for)
//   bytes 9-12 direct cepstral only: a positive count
// Cepstral and log-polar blocks are exactly 9 bytes, direct cepstral
// blocks exactly 13. The counts other than the log-polar hop are checked
// but not used.
void registerStreamNodeFactories(NodeRegistry& registry);

}  // namespace morvanta
