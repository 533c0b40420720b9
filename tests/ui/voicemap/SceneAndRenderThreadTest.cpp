// Scene publication, the view zoom, and the render thread's image cache.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include "support/VoiceMapScenes.h"
#include "ui/voicemap/MapRenderThread.h"
#include "ui/voicemap/MapView.h"

namespace morvanta {
namespace {

// Waits (without asserting on time) until `done` holds; false after ~20 s.
template <typename Done>
bool waitFor(Done done) {
  // The condition is polled about once a millisecond and may be called many times, so it must be
  // free of side effects.
  for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Asked once more, so that a condition which came true during the last sleep still counts.
  return done();
}

TEST(ScenePublication, WeightsShapesAndMarkers) {
  test::PlacedMap map = test::fiveVoicesAndASet(12);
  // This makes a sixth voice beside the set of 12 points, which the counts below rely on.
  map.voice(2.0f, 0.0f, 0xFF404080);
  // The cast holds only because the first item is a voice and not the set.
  static_cast<PointItem&>(*map.items()[0]).weight = 3.0f;  // any weights: the scene normalises them
  const auto scene = map.scene({0.3f, -0.2f}, 0.1f);

  std::map<const MapItem*, float> weights;
  std::map<const MapItem*, int> counts;
  // The map keeps one weight for each owner, overwritten by each of its segments. The sum below
  // therefore runs over items; summing over segments would count a voice eight times.
  for (const auto& s : scene->segments) {
    weights[s.owner] = s.weight;
    ++counts[s.owner];
  }
  float sum = 0;
  for (const auto& [owner, w] : weights) sum += w;
  EXPECT_NEAR(sum, 1.0f, 1e-4f);

  // Markers follow the order of the items here because every item has a place. An item without one
  // gets no marker, which would shift the ones after it.
  ASSERT_EQ(scene->markers.size(), map.items().size());
  for (std::size_t i = 0; i < map.items().size(); ++i) {
    const MapItem& item = *map.items()[i];
    const juce::Point<float> centre(item.displayCentre().x(), item.displayCentre().y());
    EXPECT_EQ(scene->markers[i].position, centre);
    EXPECT_EQ(scene->markers[i].colour, juce::Colour(item.source().colour).withMultipliedBrightness(1.5f));
    if (item.asTrajectory() != nullptr) {
      EXPECT_EQ(counts[&item], 11);  // the polyline through 12 points
      continue;
    }
    EXPECT_EQ(counts[&item], 8);  // a closed octagon
    for (const auto& s : scene->segments)
      if (s.owner == &item) {
        // Both ends of each side lie on the circle around the voice's centre, so the octagon's
        // corners, not its sides, are at voiceOctagonRadius.
        EXPECT_NEAR(s.a.getDistanceFrom(centre), voiceOctagonRadius, 1e-6f);
        EXPECT_NEAR(s.b.getDistanceFrom(centre), voiceOctagonRadius, 1e-6f);
      }
  }
  // One point for each of the six voices and one for each of the set's 12 frames.
  EXPECT_EQ(scene->points.size(), 6u + 12u);
  // The index drops segments with ends that are not finite, so equal counts also show that the
  // scene made none.
  EXPECT_EQ(scene->index.segmentCount(), static_cast<int>(scene->segments.size()));
  EXPECT_EQ(scene->probe, juce::Point<float>(0.3f, -0.2f));
  EXPECT_FLOAT_EQ(scene->probeRadius, 0.1f);
}

TEST(ScenePublication, LeavesOutItemsWithoutAPlaceAndClampsTheProbe) {
  test::PlacedMap map;
  // A set without frames has no place to stand at, so only the voice gives a marker and its eight
  // segments.
  map.set({}, 0xFF00FF00).voice(0.5f, 0.5f, 0xFFFF0000);
  const auto scene = map.scene({3.0f, -2.0f}, 0.1f, true);
  EXPECT_EQ(scene->markers.size(), 1u);
  EXPECT_EQ(scene->segments.size(), 8u);
  // Each coordinate is clamped on its own: 3 becomes 2.15 and -2 becomes -1.4.
  EXPECT_EQ(scene->probe, juce::Point<float>(2.15f, -1.4f));
  EXPECT_TRUE(scene->probeDiscHidden);
  // A NaN has no nearest point to clamp to, so the probe falls back to the origin.
  EXPECT_EQ(map.scene({NAN, 0.0f}, 0.1f)->probe, juce::Point<float>(0, 0));
}

TEST(ViewZoom, FallsToOneOverOnePointThreeAtTheBorderAndStaysThere) {
  // The cases put the border at x = 1.9964 and y = 1.43. From 0.7 inside it up to the border the
  // divisor grows evenly from 1 to 1.3: the last case is 0.35 inside, which gives 1 / (1.3 -
  // 0.15), about 0.87. A probe beyond the border keeps 1 / 1.3.
  const struct {
    juce::Point<float> probe;
    float zoom;
  } cases[] = {{{0, 0}, 1.0f},         {{1.2964285714285717f, 0}, 1.0f},  // 0.7 inside the border
               {{0, 0.73f}, 1.0f},     {{1.9964285714285717f, 0}, 1 / 1.3f},
               {{2.15f, 0}, 1 / 1.3f}, {{-2.15f, -1.4f}, 1 / 1.3f},
               {{0, 1.43f}, 1 / 1.3f}, {{1.6464285714285717f, 0}, 1 / (1.3f - 0.3f * 0.35f / 0.7f)}};
  for (const auto& c : cases) EXPECT_NEAR(mapview::zoomAt(c.probe), c.zoom, 1e-6f) << c.probe.toString();
}

TEST(MapView, PixelsAndBack) {
  const juce::Point<int> size(860, 560);
  // The origin is the middle of the canvas, one map unit is half its height (280 pixels), and y
  // points up. So (1, 1) lands on 430 + 280 = 710 and 280 - 280 = 0, and a zoom of 0.5 halves the
  // offset to 430 + 140 = 570.
  EXPECT_EQ(mapview::mapToPixel(size, {0, 0}, 1.0f), juce::Point<float>(430, 280));
  EXPECT_EQ(mapview::mapToPixel(size, {1, 1}, 1.0f), juce::Point<float>(710, 0));
  EXPECT_EQ(mapview::mapToPixel(size, {1, 0}, 0.5f), juce::Point<float>(570, 280));
  // The way back needs the same size and zoom as the way there.
  const juce::Point<float> back = mapview::pixelToMap(size, mapview::mapToPixel(size, {-1.3f, 0.4f}, 0.8f), 0.8f);
  EXPECT_NEAR(back.x, -1.3f, 1e-6f);
  EXPECT_NEAR(back.y, 0.4f, 1e-6f);
}

class RenderThreadTest : public testing::Test {
 protected:
  // Each test gets a fresh fixture and so its own map.
  test::PlacedMap map = test::fiveVoicesAndASet(30);
  // Only the probe's x differs between these scenes, which is enough to tell one publication from
  // the next.
  std::shared_ptr<const MapScene> scene(float x) const { return map.scene({x, 0.1f}, 0.1f); }
};

TEST_F(RenderThreadTest, RendersNothingBeforeTheFirstRequest) {
  MapRenderThread thread;
  EXPECT_EQ(thread.getThreadName(), "RayTracer");
  // The pauses add up to at least 100 ms, time in which an unwanted render could show up in the
  // count.
  for (int i = 0; i < 20; ++i) {
    thread.publishScene(scene(0.01f * static_cast<float>(i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(thread.backgroundRenders(), 0);
  EXPECT_FALSE(thread.getImage(0, 0).isValid());  // nothing cached, nothing asked
  EXPECT_FALSE(thread.getImage(0, 560).isValid());
  EXPECT_EQ(thread.backgroundRenders(), 0);
}

TEST_F(RenderThreadTest, RendersARequestAtOnceAndKeepsItsSize) {
  MapRenderThread thread;
  std::atomic<int> completions{0};
  thread.setCompletionFunction([&] { ++completions; });
  // Nothing has woken the thread yet: the request renders the (empty) first
  // scene here, and the next one gets the cached image.
  const juce::Image first = thread.getImage(860, 560);
  ASSERT_TRUE(first.isValid());
  EXPECT_EQ(first.getBounds(), juce::Rectangle<int>(0, 0, 860, 560));
  // Copies of a juce::Image share their pixel data, so equal pointers mean the same buffer and not
  // merely equal pixels.
  EXPECT_EQ(thread.getImage(860, 560).getPixelData(), first.getPixelData());  // the cached one

  for (int k = 1; k <= 4; ++k) {
    // The count is read before publishing. Read afterwards, it could already include the new
    // render, and the wait would look for one that never comes.
    const int before = thread.backgroundRenders();
    thread.publishScene(scene(0.2f * static_cast<float>(k)));
    ASSERT_TRUE(waitFor([&] { return thread.backgroundRenders() > before; }));
    const juce::Image later = thread.getImage(860, 560);
    EXPECT_EQ(later.getBounds(), first.getBounds());
    // `first` is still held, so its buffer cannot have been freed and reused at the same address:
    // a different pointer proves a new image.
    EXPECT_NE(later.getPixelData(), first.getPixelData());
  }
  // The render count and the completion call change at separate moments on the other thread, so
  // the test waits until they agree.
  ASSERT_TRUE(waitFor([&] { return completions.load() == thread.backgroundRenders(); }));
  EXPECT_EQ(completions.load(), thread.backgroundRenders());

  // Another size renders at once too, and becomes the size of later renders.
  const juce::Image small = thread.getImage(320, 200);
  EXPECT_EQ(small.getBounds(), juce::Rectangle<int>(0, 0, 320, 200));
  const int before = thread.backgroundRenders();
  // Publishing carries no size, so the background render has to take it from the last request, 320
  // by 200.
  thread.publishScene(scene(-0.5f));
  ASSERT_TRUE(waitFor([&] { return thread.backgroundRenders() > before; }));
  EXPECT_EQ(thread.getImage(320, 200).getBounds(), small.getBounds());
  EXPECT_NE(thread.getImage(320, 200).getPixelData(), small.getPixelData());
}

TEST_F(RenderThreadTest, SizesThatGiveNoImage) {
  MapRenderThread thread;
  thread.publishScene(scene(0));
  ASSERT_TRUE(thread.getImage(860, 560).isValid());
  EXPECT_FALSE(thread.getImage(3, 3).isValid());  // replaces the cached image by nothing
  EXPECT_FALSE(thread.getImage(-10, 20).isValid());
  EXPECT_FALSE(thread.getImage(100000, 560).isValid());
  // The count is taken after the failed requests and compared after a pause, in which a render
  // started by the publication would have had time to finish.
  const int renders = thread.backgroundRenders();
  thread.publishScene(scene(0.3f));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(thread.backgroundRenders(), renders);  // nothing to keep up to date
}

TEST_F(RenderThreadTest, StopsDuringALongRender) {
  // These outlive the block on purpose: the callback refers to the counter until the thread has
  // ended, and all three are read after the destructor.
  std::atomic<int> completions{0};
  int renders = 0;
  std::chrono::steady_clock::time_point start;
  {
    MapRenderThread thread;
    thread.setCompletionFunction([&] { ++completions; });
    thread.publishScene(scene(0));
    // 8192 by 8192 is about 67 million pixels, large enough for the next render of that size to be
    // still under way after 20 ms.
    ASSERT_TRUE(thread.getImage(8192, 8192).isValid());
    // Read before the second scene goes out, so a completion call for the interrupted render would
    // make the final counts differ.
    renders = thread.backgroundRenders();
    thread.publishScene(scene(0.5f));  // starts a long background render
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The clock starts just before the closing brace, so the time taken is that of the destructor.
    start = std::chrono::steady_clock::now();
    // The destructor waits for the thread; the render it interrupts is
    // dropped, not cached.
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  RecordProperty("destructor_ms", static_cast<int>(took.count()));  // reported, not asserted
  EXPECT_EQ(completions.load(), renders);
}

}  // namespace
}  // namespace morvanta
