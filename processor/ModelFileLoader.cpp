/*
 * Turns a model file into a node tree: the bytes are read under a size cap, deserialised over a
 * new parameter store and passed through the caller's check, and the first stage that fails leaves
 * its text in the result's reason. loadModelFiles adds the choice of file around loadModelFile: it
 * seeds a missing user copy, tries it, moves a refused one aside and then turns to the resource
 * path. Failures of the files come back in the result, never as a half-built model.
 */
#include "processor/ModelFileLoader.h"

#include <cstdio>
#include <vector>

#include "app/AppFolders.h"
#include "app/AtomicFile.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/ModelDeserializer.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/voice/Registration.h"

namespace morvanta {
namespace {

// Reads the whole file when it is a regular file within the cap.
bool readModelBytes(const juce::File& file, std::vector<std::uint8_t>& bytes, juce::String& reason) {
  if (!file.existsAsFile()) {
    reason = "no model file";
    return false;
  }
  const std::int64_t size = file.getSize();
  // The cap also keeps the size within an int for the read below: 256 << 20 is 268,435,456, and a
  // file of exactly that size still passes.
  if (size > kMaxModelFileBytes) {
    reason = "the model file is larger than 256 MiB";
    return false;
  }
  juce::FileInputStream in(file);
  if (!in.openedOk()) {
    reason = "the model file cannot be read (" + in.getStatus().getErrorMessage() + ")";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  const auto got = size > 0 ? in.read(bytes.data(), static_cast<int>(size)) : 0;
  // A short read means that the file shrank or failed, bytes left over mean that it grew. An empty
  // file passes here and is left to the deserialiser.
  if (got != size || !in.isExhausted()) {
    reason = "the model file changed while it was read";
    return false;
  }
  return true;
}

// The stamp is exact to a second, so a second rejection within the same second gets the suffix
// "-2", the next "-3"; an earlier rejected file is not overwritten.
juce::File asideName(const juce::File& file) {
  const juce::String stamp = juce::Time::getCurrentTime().formatted("%Y%m%d-%H%M%S");
  juce::File aside = file.getSiblingFile(file.getFileName() + ".rejected-" + stamp);
  for (int n = 2; aside.exists(); ++n)
    aside = file.getSiblingFile(file.getFileName() + ".rejected-" + stamp + "-" + juce::String(n));
  return aside;
}

}  // namespace

juce::File modelFilePath() {
  const juce::File appData = getAppDataFolder();
  if (appData == juce::File()) return {};
  const juce::File data = appData.getChildFile("data");
  if (!data.isDirectory() && !data.createDirectory().wasOk()) return {};
  return data.getChildFile("userdata.bin");
}

juce::File shippedModelFilePath() {
  const juce::File models = getModelsFolder();
  return models == juce::File() ? juce::File() : models.getChildFile("analytic.model");
}

ModelFileLocations ModelFileLocations::forThisProcess() { return {modelFilePath(), shippedModelFilePath()}; }

ModelLoadResult loadModelFile(const juce::File& file, ComputeBackend& backend, const ModelTreeCheck& check) {
  ModelLoadResult result;
  std::vector<std::uint8_t> bytes;
  if (!readModelBytes(file, bytes, result.reason)) return result;

  // Declared before the tree, so that an early return destroys the tree before the store it was
  // built into; LoadedModel's member order gives the same sequence.
  auto store = std::make_unique<ParameterStore>(&backend);
  std::unique_ptr<GraphNode> root;
  {
    NodeRegistry registry(*store);
    registerModuleNodeTypes(registry);
    registerSynthesisNodeFactories(registry);
    registerBuiltinOps(registry);
    DeserializeError error;
    root = deserializeNodeGraph(registry, bytes.data(), bytes.size(), &error);
    if (root == nullptr) {
      result.reason = juce::String(error.message());
      return result;
    }
  }
  bytes = {};
  juce::String reason;
  std::unique_ptr<VoiceStageSource> stages = check ? check(*root, *store, reason) : nullptr;
  // An empty check function ends here too, and a check that gives no reason gets the general text.
  if (stages == nullptr) {
    result.reason = reason.isNotEmpty() ? reason : juce::String("the model was not accepted");
    return result;
  }
  result.model = std::make_unique<LoadedModel>();
  result.model->stages = std::move(stages);
  result.model->root = std::move(root);
  result.model->store = std::move(store);
  result.model->file = file;
  return result;
}

ModelLoadResult loadModelFiles(const ModelFileLocations& locations, ComputeBackend& backend,
                               const ModelTreeCheck& check) {
  const juce::File& user = locations.user;
  const juce::File& resource = locations.resource;
  const bool userIsFolder = user != juce::File() && user.isDirectory();

  // A missing user copy is made from the shipped one.
  if (user != juce::File() && !user.exists() && resource.existsAsFile() &&
      resource.getSize() <= kMaxModelFileBytes) {
    // A failed write is just logged, because the resource path is tried below when the user path
    // still holds no file. A failed read is not logged here; loading the same file below gives its
    // reason.
    juce::MemoryBlock shipped;
    if (resource.loadFileAsData(shipped) && !writeFileAtomically(user, shipped).wasOk())
      std::fprintf(stderr, "Model: cannot copy %s to %s; using it in place\n", resource.getFullPathName().toRawUTF8(),
                   user.getFullPathName().toRawUTF8());
  }

  juce::String userReason;
  juce::File aside;
  if (user != juce::File() && user.existsAsFile()) {
    ModelLoadResult fromUser = loadModelFile(user, backend, check);
    if (fromUser.model != nullptr) return fromUser;
    userReason = fromUser.reason;
    aside = asideName(user);
    // A successful move also frees the user path, so the next call finds no file there and copies
    // the shipped model again.
    if (user.moveFileTo(aside)) {
      std::fprintf(stderr, "Model: %s was rejected (%s); kept as %s\n", user.getFullPathName().toRawUTF8(),
                   userReason.toRawUTF8(), aside.getFileName().toRawUTF8());
    } else {
      std::fprintf(stderr, "Model: %s was rejected (%s) and could not be set aside\n",
                   user.getFullPathName().toRawUTF8(), userReason.toRawUTF8());
      // rejectedCopy must not name a file that was never made.
      aside = juce::File();
    }
  } else if (userIsFolder) {
    std::fprintf(stderr, "Model: %s is a folder; it is left alone\n", user.getFullPathName().toRawUTF8());
  }

  ModelLoadResult fromResource = loadModelFile(resource, backend, check);
  fromResource.rejectedCopy = aside;
  if (fromResource.model == nullptr) {
    // With no shipped file either, "no model file" would hide why the user's copy failed, so that
    // reason is reported instead. The comparison relies on the exact text set in readModelBytes.
    if (fromResource.reason == "no model file" && userReason.isNotEmpty())
      fromResource.reason = userReason;
    else if (resource.existsAsFile())
      std::fprintf(stderr, "Model: %s was rejected (%s)\n", resource.getFullPathName().toRawUTF8(),
                   fromResource.reason.toRawUTF8());
  }
  return fromResource;
}

}  // namespace morvanta
