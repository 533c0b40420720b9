#pragma once

// Voice stages for tests of the processor and its worker, standing where a
// model's synthesis stream and engine host stand: a pure delay (its first
// output comes once more than `delay` samples went in), one that never
// outputs, and one whose every step takes a while.

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include "engine/modules/GroupNode.h"
#include "processor/BackgroundWorker.h"
#include "processor/ChainOptions.h"
#include "processor/ModelFileLoader.h"

namespace morvanta::test {

class DelayStage final : public VoiceChainStage {
 public:
  explicit DelayStage(int delay, int stepMs = 0) : delay_(delay), stepMs_(stepMs) {}
  void process(const float* samples, int count, std::vector<float>& output) override {
    if (stepMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs_));
    for (int i = 0; i < count; ++i) {
      line_.push_back(samples[i]);
      if (static_cast<int>(line_.size()) > delay_) {
        output.push_back(line_.front());
        line_.pop_front();
      }
    }
    ++steps;
  }
  std::atomic<int> steps{0};

 private:
  int delay_;
  int stepMs_;
  std::deque<float> line_;
};

class MuteStage final : public VoiceChainStage {
 public:
  void process(const float*, int, std::vector<float>&) override {}
};

// Makes DelayStages (or MuteStages when `mute`), recording the options asked for.
class TestStageSource final : public VoiceStageSource {
 public:
  explicit TestStageSource(int delay = 0, bool mute = false, int stepMs = 0)
      : delay_(delay), mute_(mute), stepMs_(stepMs) {}
  std::unique_ptr<VoiceChainStage> makeVoiceStage(const ChainOptions& options, juce::String&) override {
    asked.push_back(options);
    if (mute_) return std::make_unique<MuteStage>();
    return std::make_unique<DelayStage>(delay_, stepMs_);
  }
  std::vector<ChainOptions> asked;

 private:
  int delay_;
  bool mute_;
  int stepMs_;
};

// A model with no tree of consequence whose stages are test stages.
inline std::unique_ptr<LoadedModel> testModel(ComputeBackend* backend, int delay = 0, bool mute = false,
                                              int stepMs = 0) {
  auto model = std::make_unique<LoadedModel>();
  model->store = std::make_unique<ParameterStore>(backend);
  model->root = std::make_unique<GroupNode>(backend);
  model->stages = std::make_unique<TestStageSource>(delay, mute, stepMs);
  return model;
}

}  // namespace morvanta::test
