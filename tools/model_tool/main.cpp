// model_tool: writes, checks and prints model files.
//   model_tool demo OUT    writes the demo model to OUT
//   model_tool check FILE  loads FILE with every registered node type:
//                          "ok: N nodes, M tensors" or the load error
//   model_tool dump FILE   prints the tree FILE describes

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/modelwriter/DemoModel.h"
#include "engine/modelwriter/ModelWriter.h"
#include "engine/modules/ParameterStore.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/ModelFormat.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/cpu/PortableBackend.h"
#include "engine/voice/Registration.h"

namespace {

using namespace morvanta;

int usage() {
  std::fprintf(stderr, "usage: model_tool demo OUT | check FILE | dump FILE\n");
  return 2;
}

// The file's bytes; a file over the size cap is not read (the loaders refuse it).
std::optional<std::vector<std::uint8_t>> readFile(const char* path, std::string& problem) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    problem = "cannot read " + std::string(path) + ": " + ec.message();
    return std::nullopt;
  }
  if (size > modelformat::kMaxFileBytes) {
    problem = "file too large (" + std::to_string(size) + " bytes)";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    problem = "cannot read " + std::string(path);
    return std::nullopt;
  }
  return bytes;
}

// Writes through a temporary file and a rename, so a failed write leaves
// no half file behind.
bool writeFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  const std::string temporary = std::string(path) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

int demo(const char* out) {
  const std::vector<std::uint8_t> bytes = writeModelFile(demoModelSpec());
  if (!writeFile(out, bytes)) {
    std::fprintf(stderr, "model_tool: cannot write %s\n", out);
    return 1;
  }
  std::printf("wrote %s (%zu bytes)\n", out, bytes.size());
  return 0;
}

int check(const char* path) {
  std::string problem;
  const auto bytes = readFile(path, problem);
  if (!bytes) {
    std::printf("error: %s\n", problem.c_str());
    return 1;
  }
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerModuleNodeTypes(registry);
  registerSynthesisNodeFactories(registry);
  registerBuiltinOps(registry);
  DeserializeError error;
  const auto root = deserializeNodeGraph(registry, bytes->data(), bytes->size(), &error);
  if (!root) {
    std::printf("error: %s\n", error.message().c_str());
    return 1;
  }
  std::printf("ok: %zu nodes, %zu tensors\n", countNodes(*root), store.tensorCount());
  return 0;
}

void print(const NodeSpec& node, int depth) {
  std::printf("%*s%s", 2 * depth, "", node.key.text().c_str());
  if (!node.name.empty()) std::printf(" \"%s\"", node.name.c_str());
  std::printf("  params %zu bytes", node.params.size());
  if (!node.blob.empty()) std::printf(", blob %zu bytes", node.blob.size());
  if (!node.children.empty()) std::printf(", %zu children", node.children.size());
  std::printf("\n");
  for (const NodeSpec& child : node.children) print(child, depth + 1);
}

int dump(const char* path) {
  std::string problem;
  const auto bytes = readFile(path, problem);
  if (!bytes) {
    std::printf("error: %s\n", problem.c_str());
    return 1;
  }
  DeserializeError error;
  const auto tree = parseModelFile(bytes->data(), bytes->size(), &error);
  if (!tree) {
    std::printf("error: %s\n", error.message().c_str());
    return 1;
  }
  print(*tree, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  if (std::strcmp(argv[1], "demo") == 0) return demo(argv[2]);
  if (std::strcmp(argv[1], "check") == 0) return check(argv[2]);
  if (std::strcmp(argv[1], "dump") == 0) return dump(argv[2]);
  return usage();
}
