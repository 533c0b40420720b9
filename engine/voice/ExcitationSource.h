#pragma once

// Excitation sources
// ------------------
// An excitation source turns the per-frame analysis of a voice (f0, glottal
// shape key and voicing, one frame per hop) into the buzz that the stream
// filters shape into a voice: a continuous signal delivered as hop-length
// blocks from a BufferPool. The voice engine owns one source, feeds it one
// frame list per processing call and resets it at the start of a stream.
//
// Two models stand behind this interface: HarmonicSource (a windowed,
// overlap-added sum of harmonics shaped by the LF pulse spectrum, one frame
// late) and LfGlottalSource (a sample-by-sample LF pulse train whose shape
// comes from the model's GlottalParamsNode).
//
// Frame values come from the model's synthesizer and are not trusted: a
// non-finite or non-positive f0 is unvoiced and never advances a phase, a
// shape outside the keys takes an end row, and a NaN shape the middle row.
// Nothing reaches the output as a NaN or an infinity.
//
// Sources are called only from their engine's processing call and take no
// locks; after warm-up a render allocates nothing (the output list and the
// phase list keep their capacity; blocks come from the pool).

#include <cstdint>
#include <vector>

#include "engine/voice/BufferPool.h"

namespace morvanta {

struct ExcitationFrame {
  float f0 = 0.0f;     // Hz
  float shape = 0.0f;  // glottal shape key (the table key)
  std::uint8_t voiced = 0;
};

struct ExcitationFrameList {
  std::vector<ExcitationFrame> frames;
  bool endOfStream = false;  // set on the last list of a stream
};

class ExcitationSource {
 public:
  virtual ~ExcitationSource() = default;
  // Back to the start of a stream.
  virtual void reset() = 0;
  // Renders `frames` into hop-length blocks appended to `out` (see each
  // source for whether `out` is emptied first). `phasesOut`, when given,
  // receives phases as each source describes; the caller drains it.
  virtual void render(BufferList& out, const ExcitationFrameList& frames, std::vector<double>* phasesOut) = 0;
};

}  // namespace morvanta
