#include "fuzz/ModelFileInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/modelwriter/ModelWriter.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/modules/TensorList.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/BufferPool.h"
#include "engine/ops/VoiceModelNode.h"
#include "engine/ops/VoiceSynthesisStream.h"
#include "engine/voice/Registration.h"
#include "engine/voice/VoiceEngineNode.h"

namespace morvanta::test {
namespace {

void require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "model file input broke a promise: %s\n", promise);
  std::abort();
}

// Codes of the build, which starts once the whole container has been checked.
bool buildCode(DeserializeErrorCode code) {
  return code == DeserializeErrorCode::kFactoryRejected || code == DeserializeErrorCode::kBindFailed ||
         code == DeserializeErrorCode::kOutOfMemory;
}

// A host that bound runs 20 parameter frames made of the input's own bytes
// (any floats, NaN and infinities included); its output must stay finite.
void runHost(VoiceEngineNode& host, ComputeBackend* backend, const std::uint8_t* data, std::size_t size) {
  if (host.engine() == nullptr) return;
  TensorList frames;
  BufferList out;
  EngineBlockRecord record;
  record.outputs = &out;
  record.frames = &frames;
  std::size_t cursor = 0;
  for (int call = 0; call < 20; ++call) {
    // Frame sizes vary with the bytes too: the tail node must cope.
    const int width = size > 0 ? 1 + data[(cursor++) % size] % 24 : 1;
    resizeTensorList(frames, backend, 1, width);
    for (int i = 0; i < width; ++i) {
      float value = 0.0f;
      std::uint8_t bytes[4] = {};
      for (std::uint8_t& b : bytes) b = size > 0 ? data[(cursor++) % size] : 0;
      std::memcpy(&value, bytes, sizeof value);
      frames[0].set(i, value);
    }
    frames.endOfStream = call == 19;
    host.process(record);
    for (const PooledBuffer& block : out.buffers)
      for (float v : *block) require(std::isfinite(v), "a host's output is finite");
  }
}

// A voice model that binds runs a synthesis stream over a short tone; its
// parameter frames must be finite.
void runVoiceModel(const VoiceModelNode& model, ComputeBackend* backend) {
  auto stream = model.createSynthesisStream(nullptr);
  if (!stream) return;
  stream->setConditioningCallback([backend](TensorList& list, int frames) {
    resizeTensorList(list, backend, frames, 128);
    for (auto& t : list.tensors) t->zero();
  });
  std::vector<float> tone(4800);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(0.03f * static_cast<float>(i));
  TensorList out;
  for (int call = 0; call < 10; ++call) {
    stream->process(out, tone.data() + 480 * call, 480, call == 9);
    for (const auto& frame : out.tensors)
      for (int k = 0; k < frame->size(); ++k) require(std::isfinite(frame->get(k)), "parameter frames are finite");
  }
}

}  // namespace

void checkModelFileInput(const std::uint8_t* data, std::size_t size) {
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerBuiltinOps(registry);
  registerModuleNodeTypes(registry);
  registerSynthesisNodeFactories(registry);
  DeserializeError error;
  std::unique_ptr<GraphNode> root = deserializeNodeGraph(registry, data, size, &error);
  require(registry.status() == static_cast<std::int32_t>(error.code), "the status word holds the code");
  if (root) {
    require(!error.failed(), "a root comes with no error");
    root->reset();
    (void)root->clone(nullptr);
    if (auto* host = dynamic_cast<VoiceEngineNode*>(root.get())) runHost(*host, &backend, data, size);
    if (auto* model = dynamic_cast<VoiceModelNode*>(root.get())) runVoiceModel(*model, &backend);
  } else {
    require(error.failed(), "a refusal says why");
    require(store.tensorCount() == 0 && store.nextId() == 0, "a refused file leaves the store as it was");
  }

  DeserializeError parseError;
  const std::optional<NodeSpec> tree = parseModelFile(data, size, &parseError);
  // An unknown key stops the check at its record, so the container after it
  // may be well formed or not.
  if (!error.failed() || buildCode(error.code))
    require(tree.has_value(), "the parser reads every well-formed container");
  else if (error.code != DeserializeErrorCode::kUnknownKey)
    require(!tree && parseError.code == error.code, "the parser refuses malformed containers with the same code");
  if (tree) {
    const std::vector<std::uint8_t> again = writeModelFile(*tree);
    require(again.size() == size && std::equal(again.begin(), again.end(), data), "parsed files write back unchanged");
  }
}

}  // namespace morvanta::test
