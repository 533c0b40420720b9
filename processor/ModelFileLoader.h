#pragma once

// Model loading
// -------------
// The engine's node tree comes from the user's copy of the model,
// <app data>/data/userdata.bin. When that file is missing, the shipped model
// (<resource root>/models/analytic.model) is copied there atomically, or,
// when the copy cannot be written, read where it is. Nothing under the
// resource root is ever written, renamed or deleted.
//
// A file is read only when it is a regular file of at most 256 MiB; it is
// built into a fresh ParameterStore (a reload never grows the old one) and
// then checked by the caller's tree check, which also gives the source of
// the chain's voice stages. A user copy that fails is renamed
// "userdata.bin.rejected-<YYYYMMDD-HHMMSS>" (one line on standard error
// says why), and the shipped copy is tried once, in place. A user path that
// is a folder is neither read nor renamed.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/modules/GraphNode.h"
#include "engine/modules/ParameterStore.h"
#include "processor/ChainOptions.h"

namespace morvanta {

class ComputeBackend;

inline constexpr std::int64_t kMaxModelFileBytes = std::int64_t{256} << 20;

// <app data>/data/userdata.bin (the data folder is made when missing); the
// empty file without an app data folder.
juce::File modelFilePath();
// <resource root>/models/analytic.model.
juce::File shippedModelFilePath();

struct ModelFileLocations {
  juce::File user;      // the user's copy (may be missing)
  juce::File resource;  // the shipped copy, read-only
  static ModelFileLocations forThisProcess();
};

// A built tree that passed the check, with everything it needs alive.
struct LoadedModel {
  std::unique_ptr<ParameterStore> store;
  std::unique_ptr<GraphNode> root;
  std::unique_ptr<VoiceStageSource> stages;
  juce::File file;  // the file it was read from
};

// Checks a built tree; answers the source of its voice stages, or null with
// `reason` set ("the root is not a group", ...).
using ModelTreeCheck =
    std::function<std::unique_ptr<VoiceStageSource>(GraphNode& root, ParameterStore& store, juce::String& reason)>;

struct ModelLoadResult {
  std::unique_ptr<LoadedModel> model;  // null when nothing loaded
  juce::String reason;                 // why not, for the status ("no model file", ...)
  juce::File rejectedCopy;             // where a rejected user copy was put aside
};

ModelLoadResult loadModelFiles(const ModelFileLocations& locations, ComputeBackend& backend,
                               const ModelTreeCheck& check);

// Reads and checks one file (no copying or renaming).
ModelLoadResult loadModelFile(const juce::File& file, ComputeBackend& backend, const ModelTreeCheck& check);

}  // namespace morvanta
