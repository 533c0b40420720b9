#pragma once

// Shared pieces of the excitation tests: streams of frames through a
// source, and the spectral checks of a harmonic signal.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/tensor/numeric/Fft.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/ExcitationSource.h"

namespace morvanta::test {

inline ExcitationFrameList framesOf(int count, float f0, float shape, bool voiced, bool end) {
  ExcitationFrameList list;
  list.frames.assign(static_cast<std::size_t>(count), ExcitationFrame{f0, shape, static_cast<std::uint8_t>(voiced)});
  list.endOfStream = end;
  return list;
}

// Appends the samples of every block of `blocks` to `samples`.
inline void appendSamples(std::vector<float>& samples, const BufferList& blocks) {
  for (const PooledBuffer& block : blocks.buffers) samples.insert(samples.end(), block->begin(), block->end());
}

// Renders `frames` in calls of `perCall` frames; the last call carries the
// list's end mark. Answers all samples and counts the blocks per call.
inline std::vector<float> renderAll(ExcitationSource& source, const ExcitationFrameList& frames, int perCall,
                                    std::vector<int>* blocksPerCall = nullptr, std::vector<double>* phases = nullptr) {
  std::vector<float> samples;
  BufferList out;
  const int total = static_cast<int>(frames.frames.size());
  for (int start = 0; start < total || (start == 0 && total == 0); start += perCall) {
    ExcitationFrameList part;
    const int end = std::min(total, start + perCall);
    part.frames.assign(frames.frames.begin() + start, frames.frames.begin() + end);
    part.endOfStream = frames.endOfStream && end == total;
    releaseBuffers(out);
    source.render(out, part, phases);
    if (blocksPerCall != nullptr) blocksPerCall->push_back(static_cast<int>(out.size()));
    appendSamples(samples, out);
    if (total == 0) break;
  }
  return samples;
}

// Power spectrum of samples[begin, begin + count) under a four-term
// Blackman-Harris window (side lobes below -92 dB), zero-padded to `size`
// points (a power of two): bins 0 ... size / 2.
inline std::vector<double> powerSpectrum(const std::vector<float>& samples, std::size_t begin, std::size_t count,
                                         int size) {
  std::vector<float> data(2 * static_cast<std::size_t>(size), 0.0f);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(count - 1);
    const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    data[2 * i] = static_cast<float>(w * samples[begin + i]);
  }
  complexFft(2 * size, -1, data.data());
  std::vector<double> power(static_cast<std::size_t>(size) / 2 + 1);
  for (std::size_t k = 0; k < power.size(); ++k)
    power[k] = static_cast<double>(data[2 * k]) * data[2 * k] + static_cast<double>(data[2 * k + 1]) * data[2 * k + 1];
  return power;
}

struct HarmonicReport {
  int peaksOffHarmonics = 0;  // of the 20 largest local maxima, those over 1 Hz from every k f0
  double harmonicEnergy = 0;  // fraction of the energy within 5 Hz of k f0, k >= 1
  int peaks = 0;
};

inline HarmonicReport harmonicReport(const std::vector<double>& power, double binHz, double f0, int peakCount = 20) {
  auto offset = [&](double hz) {
    const double k = std::max(1.0, std::round(hz / f0));
    return std::fabs(hz - k * f0);
  };
  std::vector<std::pair<double, double>> maxima;  // power, Hz
  double total = 0.0, near = 0.0;
  for (std::size_t k = 0; k < power.size(); ++k) {
    const double hz = static_cast<double>(k) * binHz;
    total += power[k];
    if (offset(hz) <= 5.0) near += power[k];
    if (k > 0 && k + 1 < power.size() && power[k] > power[k - 1] && power[k] >= power[k + 1])
      maxima.emplace_back(power[k], hz);
  }
  std::sort(maxima.begin(), maxima.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  HarmonicReport report;
  report.peaks = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(peakCount), maxima.size()));
  for (int i = 0; i < report.peaks; ++i)
    if (offset(maxima[static_cast<std::size_t>(i)].second) > 1.0) ++report.peaksOffHarmonics;
  report.harmonicEnergy = total > 0.0 ? near / total : 0.0;
  return report;
}

inline double blockRms(const std::vector<float>& samples, std::size_t begin, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = begin; i < begin + count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace morvanta::test
