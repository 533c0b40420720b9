#pragma once

// Drives a voice engine host the way the engine worker does: parameter
// frames in (mode 1, f0 last), sample blocks out.

#include <memory>
#include <vector>

#include "engine/modelwriter/VoiceHostModel.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/VoiceEngineNode.h"
#include "tests/engine/voice/VoiceEngineFixtures.h"

namespace morvanta::test {

struct HostOutput {
  std::vector<float> samples;
  // The call index at which each output block left.
  std::vector<int> blockCalls;
  bool endSeen = false;
};

// Feeds `count` frames of `values` values at f0, `perCall` per call, the last
// call with the end mark when `end` is set.
class HostDriver {
 public:
  HostDriver(VoiceEngineNode& host, ComputeBackend* backend, int values)
      : host_(host), backend_(backend), values_(values) {}

  // One call with `n` frames at f0.
  const BufferList& call(int n, float f0, bool end) {
    resizeTensorList(frames_, backend_, n, values_);
    for (int i = 0; i < n; ++i) {
      frames_[static_cast<std::size_t>(i)].zero();
      frames_[static_cast<std::size_t>(i)].set(values_ - 1, f0);
    }
    frames_.endOfStream = end;
    EngineBlockRecord record;
    record.outputs = &out_;
    record.frames = &frames_;
    host_.process(record);
    return out_;
  }

  HostOutput run(int count, float f0, int perCall = 1, bool end = true) {
    HostOutput result;
    int call = 0;
    for (int sent = 0; sent < count || (count == 0 && call == 0); ++call) {
      const int n = std::min(perCall, count - sent);
      sent += n;
      const BufferList& out = this->call(n, f0, end && sent == count);
      for (const PooledBuffer& block : out.buffers) {
        result.samples.insert(result.samples.end(), block->begin(), block->end());
        result.blockCalls.push_back(call);
      }
      result.endSeen = result.endSeen || out.endOfStream;
      if (count == 0) break;
    }
    return result;
  }

 private:
  VoiceEngineNode& host_;
  ComputeBackend* backend_;
  int values_;
  TensorList frames_;
  BufferList out_;
};

}  // namespace morvanta::test
