// The voice engine line of engine_demo: the test host from the model writer,
// one second of 220 Hz frames, its delay and the fundamental it sounds.

#include "tools/engine_demo/VoiceEngineLine.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/modelwriter/VoiceHostModel.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/tensor/numeric/Fft.h"
#include "engine/voice/BufferPool.h"
#include "engine/voice/Registration.h"
#include "engine/voice/VoiceEngine.h"
#include "engine/voice/VoiceEngineNode.h"

namespace morvanta {

// Builds the host model as bytes in memory, loads it through the registry, drives it frame by
// frame and measures the joined output with an FFT. The node types have to be registered before
// the load, which builds its nodes through the registry.
void printVoiceEngineLine() {
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerModuleNodeTypes(registry);
  registerSynthesisNodeFactories(registry);
  const build::VoiceHostOptions options;
  const std::vector<std::uint8_t> bytes = writeModelFile(build::voiceHost(options));
  DeserializeError error;
  std::unique_ptr<GraphNode> root = deserializeNodeGraph(registry, bytes.data(), bytes.size(), &error);
  // A dynamic_cast of null is null, so the test below covers a failed load as well as a root of
  // another type.
  auto* host = dynamic_cast<VoiceEngineNode*>(root.get());
  if (host == nullptr) {
    std::printf("voice engine: the test host did not load (%s)\n", error.message().c_str());
    return;
  }
  TensorList frames;
  BufferList out;
  EngineBlockRecord record;
  // The record holds pointers, so `out` and `frames` must outlive the loop; the same two objects
  // serve each call.
  record.outputs = &out;
  record.frames = &frames;
  std::vector<float> samples;
  int firstBlockFrame = -1;
  for (int frame = 0; frame < 200; ++frame) {
    resizeTensorList(frames, &backend, 1, options.frameValues);
    frames[0].zero();
    // The last value of a frame carries the 220 Hz pitch; the others stay zero.
    frames[0].set(options.frameValues - 1, 220.0f);
    host->process(record);
    // Stays -1 if no block ever comes out.
    if (!out.empty() && firstBlockFrame < 0) firstBlockFrame = frame;
    for (const PooledBuffer& block : out.buffers) samples.insert(samples.end(), block->begin(), block->end());
  }
  constexpr int size = 32768;
  std::vector<float> data(2 * size, 0.0f);
  for (int i = 0; i < size && i < static_cast<int>(samples.size()); ++i) {
    // The Hann window fades both ends of the excerpt, which keeps the tone from smearing over
    // distant bins. Samples beyond 32768 are not used, and a shorter output leaves zeros at the
    // end.
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (size - 1));
    data[static_cast<std::size_t>(2 * i)] = static_cast<float>(w * samples[static_cast<std::size_t>(i)]);
  }
  complexFft(2 * size, -1, data.data());
  int peak = 1;
  double best = 0.0;
  // Starts at 1 to skip the constant part and stops at half the size, since the spectrum of a real
  // signal mirrors above it. The peak is a whole bin of about 1.46 Hz: 220 Hz lies at bin 150.2,
  // so bin 150 would print as 219.7.
  for (int k = 1; k < size / 2; ++k) {
    const double p = std::hypot(data[static_cast<std::size_t>(2 * k)], data[static_cast<std::size_t>(2 * k + 1)]);
    if (p > best) best = p, peak = k;
  }
  std::printf(
      "voice engine: host H %d, fft %d, delay %d frames (first block at frame %d) | 220 Hz voice: peak %.1f Hz\n",
      host->frameSize, host->engine()->fftLength(), host->delayFrames(), firstBlockFrame, peak * 48000.0 / size);
}

}  // namespace morvanta
