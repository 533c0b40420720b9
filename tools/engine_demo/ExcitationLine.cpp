/*
 * Prints one line from two separate checks: the solver's epsilon and alpha for one table row, and
 * the strongest frequency in a rendered steady 200 Hz source. The rendered blocks are joined into
 * a complex buffer, transformed, and the peak is refined to a fraction of a bin.
 */
#include "ExcitationLine.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/tensor/numeric/Fft.h"
#include "engine/voice/HarmonicSource.h"
#include "engine/voice/LfPulse.h"
#include "engine/voice/LfShapeTable.h"

namespace morvanta::demo {

void printExcitationLine() {
  // The rows lie five floats apart, and the first three of row 180 go to the solver.
  const float* row = builtinLfShapeView().rows + 5 * 180;
  const LfRates rates = solveLfShape(row[0], row[1], row[2]);

  // One second of a 200 Hz voice at 48 kHz, hop 240.
  constexpr int hop = 240, frames = 200, size = 65536;
  HarmonicSource source(nullptr, makeBufferPool(hop), 0, hop, 1.0f, 0.005f);
  ExcitationFrameList list;
  // 200 frames of 240 samples are 48000 samples, so the rest of the 65536-point buffer stays zero.
  list.frames.assign(frames, ExcitationFrame{200.0f, 0.5f, 1});
  list.endOfStream = true;
  BufferList out;
  source.render(out, list, nullptr);
  std::vector<float> spectrum(2 * size, 0.0f);
  std::size_t n = 0;
  for (const PooledBuffer& block : out.buffers)
    for (float v : *block) spectrum[2 * n++] = v;
  complexFft(2 * size, -1, spectrum.data());
  int peak = 1;
  // Gives the magnitude, not its square.
  auto power = [&](int k) { return std::hypot(spectrum[2 * k], spectrum[2 * k + 1]); };
  for (int k = 1; k < size / 2; ++k)
    if (power(k) > power(peak)) peak = k;
  // A parabola through the peak bin and its neighbours.
  const double a = power(peak - 1), b = power(peak), c = power(peak + 1);
  // With neighbours 1 and 2 around a peak of 4 the shift is 0.5 * (1 - 2) / (1 - 8 + 2) = 0.1 bin
  // towards the larger one. A whole bin is about 0.73 Hz.
  const double bin = peak + 0.5 * (a - c) / (a - 2.0 * b + c);
  std::printf("lf row 180: eps %.2f alpha %.3f | harmonic source 200 Hz: peak %.1f Hz\n", rates.epsilon, rates.alpha,
              bin * 48000.0 / size);
}

}  // namespace morvanta::demo
