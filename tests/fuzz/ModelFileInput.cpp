#include "fuzz/ModelFileInput.h"

#include <cstdio>
#include <cstdlib>

#include "engine/modelwriter/ModelWriter.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/Registration.h"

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
