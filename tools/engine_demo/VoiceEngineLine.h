#pragma once

namespace morvanta {

// Prints the voice engine line: the writer's test host, its delay and the
// fundamental of one second of a 220 Hz voice.
void printVoiceEngineLine();

}  // namespace morvanta
