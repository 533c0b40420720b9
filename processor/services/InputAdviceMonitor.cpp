/*
 * Gathers evidence about pitch, level and underruns in three sliding windows and calls the handler
 * when a full window meets its threshold. Each tick smooths the voicing, appends the new entries,
 * then judges glitches, pitch and level in that order. An advice clears its own window and
 * restarts the tick count that the pitch and level checks share.
 */
#include "processor/services/InputAdviceMonitor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "processor/SampleSetNode.h"
#include "processor/VoiceMapStateNode.h"

namespace morvanta {
namespace {

constexpr double voicedAbove = 0.5;
constexpr double pitchMargin = 4.0;
constexpr int pitchAdviceSum = 81;
constexpr float lowLevel = 0.05f;
// With index 170 of 180 below the limit, at least 171 values are below it, so up to nine louder
// peaks do not prevent the advice.
constexpr int levelRank = 170;  // 0-based place in the sorted window
constexpr std::uint32_t restartGraceMs = 2000;
constexpr std::uint32_t underrunRecentMs = 25;
constexpr double glitchVoicing = 0.3;

// Rising edges over the bits, the first bit counting as following a 0.
int risingEdges(const std::deque<bool>& bits) {
  int edges = 0;
  bool previous = false;
  for (const bool bit : bits) {
    if (bit && !previous) ++edges;
    previous = bit;
  }
  return edges;
}

}  // namespace

int InputAdviceMonitor::pitchEvidence(double note, const VoiceMapStateNode& state) {
  if (!std::isfinite(note)) return 0;
  int sets = 0;
  int below = 0;
  int above = 0;
  for (const auto& source : state.sources()) {
    const auto* set = dynamic_cast<const SampleSetNode*>(source.get());
    if (set == nullptr) continue;
    const double q10 = set->pitchStats.q10;
    const double q90 = set->pitchStats.q90;
    if (!std::isfinite(q10) || !std::isfinite(q90)) continue;
    ++sets;
    // Strict comparison: with q10 at 50, a note of 45 is below the range but 46 is not.
    if (q10 - pitchMargin > note) ++below;
    if (note > q90 + pitchMargin) ++above;
  }
  // Without the test for sets, a map with no usable set would match 0 == 0 and count as too low.
  if (sets > 0 && below == sets) return -1;
  if (sets > 0 && above == sets) return 1;
  return 0;
}

void InputAdviceMonitor::tick(const AdviceInputs& inputs, const VoiceMapStateNode& state, std::uint32_t now) {
  // Taken before the checks, so a reset by one of them does not hold back a later one in this
  // tick.
  const int ticksAtStart = adviceTicks_;
  const double voicing = std::isfinite(inputs.voicing) ? inputs.voicing : 0.0;
  smoothedVoicing_ = 0.9 * smoothedVoicing_ + 0.1 * voicing;

  if (voicing > voicedAbove) {
    pitchWindow_.push_back(pitchEvidence(inputs.note, state));
    if (std::isfinite(inputs.meter)) levelWindow_.push_back(inputs.meter);
  }

  if (inputs.workerRunning) {
    const bool settled = !inputs.lastRestartMs || now - *inputs.lastRestartMs > restartGraceMs;
    const bool underrun = inputs.lastUnderrunMs && now - *inputs.lastUnderrunMs < underrunRecentMs;
    glitchBits_.push_back(settled && underrun);
  }

  // True only in a tick that added an entry, as the window is cut back to 300 here; after a clear
  // it takes 301 new bits to judge again.
  if (static_cast<int>(glitchBits_.size()) > glitchWindowSize) {
    glitchBits_.pop_front();
    if (risingEdges(glitchBits_) >= 2 && smoothedVoicing_ > glitchVoicing) {
      advise(adviceGlitches);
      glitchBits_.clear();
      adviceTicks_ = 0;
    }
  }

  if (static_cast<int>(pitchWindow_.size()) > windowSize) {
    pitchWindow_.pop_front();
    const int sum = std::accumulate(pitchWindow_.begin(), pitchWindow_.end(), 0);
    const bool quietLongEnough = ticksAtStart >= quietTicks;
    if (quietLongEnough && (sum >= pitchAdviceSum || sum <= -pitchAdviceSum)) {
      advise(sum >= pitchAdviceSum ? adviceInputTooHigh : adviceInputTooLow);
      pitchWindow_.clear();
      adviceTicks_ = 0;
    }
  }

  if (static_cast<int>(levelWindow_.size()) > windowSize) {
    levelWindow_.pop_front();
    // Sorts a copy, since the window must keep its arrival order for pop_front.
    std::vector<float> sorted(levelWindow_.begin(), levelWindow_.end());
    std::nth_element(sorted.begin(), sorted.begin() + levelRank, sorted.end());
    if (sorted[levelRank] < lowLevel && ticksAtStart >= quietTicks) {
      advise(adviceLowLevel);
      levelWindow_.clear();
      adviceTicks_ = 0;
    }
  }

  // Also runs after a reset, so an advising tick ends at 1 and the 301st tick after it is the
  // first to pass the quiet test. The limit prevents signed overflow.
  if (adviceTicks_ < std::numeric_limits<int>::max()) ++adviceTicks_;
}

void InputAdviceMonitor::chainBuilt() {
  pitchWindow_.clear();
  levelWindow_.clear();
  glitchBits_.clear();
}

void InputAdviceMonitor::advise(int code) const {
  if (onAdvice_) onAdvice_(code);
}

}  // namespace morvanta
