#pragma once

namespace morvanta::demo {

// The LF solver on a table row, and the spectral peak of a steady harmonic
// source.
void printExcitationLine();

}  // namespace morvanta::demo
