/*
 * Registers the module types and then the built-in operators in one registry, and compares the
 * growth with a hand-kept list of keys. An operator added to registerBuiltinOps() needs its key in
 * that list, or the counts differ.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/modules/ParameterStore.h"
#include "engine/ops/BuiltinOps.h"
#include "engine/ops/LayerOps.h"
#include "engine/ops/NodeKeys.h"
#include "engine/ops/NodeRegistry.h"
#include "engine/tensor/cpu/PortableBackend.h"

namespace morvanta {
namespace {

// The operator keys registered so far, in slot order.
const std::vector<std::string_view> kOperatorKeys = {
    keys::kTrackingDecoderNode,    keys::kTensorPairNode,    keys::kSpectralPitchTrackerNode,
    keys::kSpectralEncoderNode,    keys::kBinGridNode,       keys::kBranchSumNode,
    keys::kPositionalEncodingNode, keys::kOutputSpecNode,    keys::kHeadPairNode,
    keys::kResidualHeadsNode,      keys::kSoftmaxNode,       keys::kPeakReferenceNode,
    keys::kPhaseFeatureNode,       keys::kGaussianNoiseNode, keys::kLayerWrapperNode,
    keys::kCategoricalSamplerNode, keys::kSamplerContextNode, keys::kPrenetDecoderNode,
    keys::kStackedDecoderNode,     keys::kFrameSynthesizerNode, keys::kVoiceModelNode,
};

TEST(BuiltinOps, RegistersOneEntryPerOperatorKeyBesideTheModuleTypes) {
  PortableBackend backend;
  ParameterStore store(&backend);
  NodeRegistry registry(store);
  registerModuleNodeTypes(registry);
  // The module types share the registry, so their number is taken first and subtracted later.
  const std::size_t before = registry.size();
  registerBuiltinOps(registry);
  EXPECT_EQ(registry.size() - before, kOperatorKeys.size());
  std::set<std::string_view> distinct;
  for (std::string_view key : kOperatorKeys) {
    distinct.insert(key);
    // The count alone would accept a wrong key in place of a listed one, so each key is also
    // looked up.
    EXPECT_NE(registry.find(NodeTypeKey(key)), nullptr) << key;
  }
  // A key listed twice would be found both times and could hide one left out; the set exposes it.
  EXPECT_EQ(distinct.size(), kOperatorKeys.size());
}

}  // namespace
}  // namespace morvanta
