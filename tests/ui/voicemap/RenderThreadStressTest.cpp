// Three seconds of publications, completion-function swaps and image
// requests of alternating sizes from two threads at once (run under
// ThreadSanitizer in CI: any report fails the test).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/VoiceMapScenes.h"
#include "ui/voicemap/MapRenderThread.h"

namespace morvanta {
namespace {

TEST(RenderThreadStress, PublishSwapAndRequestFromTwoThreads) {
  const test::PlacedMap map = test::fiveVoicesAndASet(60);
  std::vector<std::shared_ptr<const MapScene>> scenes;
  for (int k = 0; k < 16; ++k)
    scenes.push_back(map.scene({-1.5f + 0.2f * static_cast<float>(k), 0.3f}, 0.1f, k % 3 == 0));

  std::atomic<int> completions{0};
  std::atomic<bool> stop{false};
  std::vector<juce::Image> kept;  // some of the handed-out images, to check their counts at the end
  const auto copiesIn = [&kept](const juce::Image& image) {  // how often `kept` holds it
    return static_cast<int>(std::count_if(kept.begin(), kept.end(), [&image](const juce::Image& other) {
      return other.getPixelData() == image.getPixelData();
    }));
  };
  {
    MapRenderThread thread;
    thread.setCompletionFunction([&completions] { completions.fetch_add(1); });  // before any render
    thread.publishScene(scenes[0]);
    ASSERT_TRUE(thread.getImage(320, 200).isValid());

    std::atomic<int> requests{0}, wrongSizes{0};
    std::thread requester([&] {
      // The size changes every 2000 requests (a canvas resized now and then;
      // a background render of the old size is dropped).
      for (int k = 0; !stop.load(); ++k) {
        const bool big = (k / 2000) % 2 == 1;
        const int w = big ? 430 : 320, h = big ? 280 : 200;
        const juce::Image image = thread.getImage(w, h);
        if (image.getWidth() != w || image.getHeight() != h) ++wrongSizes;
        if (requests.fetch_add(1) % 1000 == 0 && kept.size() < 40) kept.push_back(image);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int k = 0; std::chrono::steady_clock::now() < end; ++k) {
      thread.publishScene(scenes[static_cast<std::size_t>(k) % scenes.size()]);
      thread.setCompletionFunction([&completions, k] { completions.fetch_add(1 + 0 * k); });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    requester.join();
    EXPECT_GT(requests.load(), 100);
    EXPECT_GT(thread.backgroundRenders(), 0);  // renders ran while the function was swapped
    EXPECT_EQ(wrongSizes.load(), 0);

    // Stop the thread: whatever it was doing, its last completion call has
    // returned then.
    thread.stopThread(-1);
    EXPECT_EQ(completions.load(), thread.backgroundRenders());

    const juce::Image cached = thread.getImage(430, 280);
    EXPECT_EQ(cached.getReferenceCount(), 2 + copiesIn(cached));  // the cache's, this one and the kept ones
    for (const auto& image : kept)
      EXPECT_EQ(image.getReferenceCount(), copiesIn(image) + (image.getPixelData() == cached.getPixelData() ? 2 : 0));
  }
  for (const auto& image : kept) EXPECT_EQ(image.getReferenceCount(), copiesIn(image));  // the cache let go
}

}  // namespace
}  // namespace morvanta
