#include <gtest/gtest.h>

#include "engine/modelwriter/VoiceHostModel.h"
#include "engine/voice/Registration.h"
#include "engine/voice/VoiceEngineNode.h"
#include "support/ModelFixtures.h"
#include "support/ModelLoading.h"

namespace morvanta {
namespace {

// A host whose aux layer cannot take the frames the engine decodes used to
// bind and then end the process on its first block; its file is now refused
// at the bind, with the store left as it was.
TEST(Deserializer, AHostWhoseAuxLayerDoesNotFitItsFramesIsRefused) {
  test::ModelLoader loader;
  registerSynthesisNodeFactories(loader.registry());
  NodeSpec good = build::voiceHost();
  auto bound = loader.load(good);
  ASSERT_NE(dynamic_cast<VoiceEngineNode*>(bound.get()), nullptr);
  ASSERT_NE(dynamic_cast<VoiceEngineNode*>(bound.get())->engine(), nullptr);

  const std::size_t tensors = loader.store().tensorCount();
  DeserializeError error;
  EXPECT_EQ(loader.load(test::hostWithWideAuxLayer(), &error), nullptr);
  EXPECT_EQ(error.code, DeserializeErrorCode::kBindFailed) << error.message();
  EXPECT_EQ(loader.registry().status(), static_cast<std::int32_t>(DeserializeErrorCode::kBindFailed));
  EXPECT_EQ(loader.store().tensorCount(), tensors);
}

}  // namespace
}  // namespace morvanta
