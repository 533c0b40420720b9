// The map image of three fixed scenes at two sizes against the committed
// golden PNGs in tests/data/voicemap. With MORVANTA_WRITE_GOLDENS set to a
// folder, the test writes the images there instead (for a reviewer to look
// at before they replace the committed ones).

#include <gtest/gtest.h>

#include <cstdlib>

#include "GoldenImages.h"
#include "ui/voicemap/MapImagePng.h"
#include "ui/voicemap/MapImageRenderer.h"

#ifndef MORVANTA_TEST_DATA
#error "MORVANTA_TEST_DATA must name the tests/data folder"
#endif

namespace morvanta {
namespace {

TEST(MapImageGolden, MatchesTheCommittedPictures) {
  const char* writeTo = std::getenv("MORVANTA_WRITE_GOLDENS");
  for (const auto& golden : test::goldenScenes()) {
    const auto scene = golden.map.scene(golden.probe, golden.radius, golden.discHidden);
    for (const auto& [w, h] : {std::pair{860, 560}, std::pair{320, 200}}) {
      juce::Image image;
      ASSERT_TRUE(renderMapImage(*scene, w, h, image));
      const std::string file = std::string(golden.name) + "-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
      if (writeTo != nullptr) {
        juce::MemoryBlock png;
        ASSERT_TRUE(encodeMapImagePng(image, png));
        ASSERT_TRUE(juce::File(juce::String(writeTo)).getChildFile(file).replaceWithData(png.getData(), png.getSize()));
        continue;
      }
      const auto difference = test::compareWithPng(image, std::string(MORVANTA_TEST_DATA) + "/voicemap/" + file);
      ASSERT_TRUE(difference.loaded) << file;
      EXPECT_LE(difference.maximum, 2) << file;
      EXPECT_LE(difference.mean, 0.5) << file;
    }
  }
  if (writeTo != nullptr) GTEST_SKIP() << "goldens written to " << writeTo;
}

}  // namespace
}  // namespace morvanta
