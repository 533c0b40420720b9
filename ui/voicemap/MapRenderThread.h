#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/voicemap/MapScene.h"
#include "ui/voicemap/PriorityInheritanceMutex.h"

namespace morvanta {

// Keeps the map image up to date without blocking the message thread. The
// map model publishes scenes; each publication wakes the thread, which
// renders a new image at the size the canvas last asked for (nothing before
// the first getImage) and then calls the completion function, which must
// only post work to the message thread.
//
// Locks: the scene lock guards only the swap and the copy of the scene
// pointer (scenes are immutable); the image lock guards the cached image, its
// size and the completion function, which is copied under it and called
// after it is released. Images are shared by reference count, so a canvas
// may keep an image the cache has replaced.
class MapRenderThread : public juce::Thread {
 public:
  // Starts the thread ("RayTracer") with an empty scene.
  MapRenderThread();
  // Asks the thread to stop, wakes it and waits for it without a time limit
  // (a render checks between its stages whether to stop).
  ~MapRenderThread() override;

  // Swaps the scene in and wakes the thread.
  void publishScene(std::shared_ptr<const MapScene> scene);
  // The scene published last (never null).
  std::shared_ptr<const MapScene> scene() const;

  // The image for a canvas of width x height. A cached image of that size is
  // returned as it is; with nothing cached, a zero size answers a null image;
  // otherwise the image is rendered at once on the calling thread and cached.
  juce::Image getImage(int width, int height);

  // Replaces the function called after every background render.
  void setCompletionFunction(std::function<void()> completion);

  // Background renders finished and put into the cache.
  int backgroundRenders() const { return backgroundRenders_.load(); }

 private:
  void run() override;
  // Renders `scene` into the cache at width x height unless `shouldStop`
  // stopped it. Called with the image lock held.
  void renderIntoCache(const MapScene& scene, int width, int height, const std::function<bool()>& shouldStop);

  mutable PriorityInheritanceMutex sceneLock_;
  std::shared_ptr<const MapScene> scene_;

  std::mutex imageLock_;
  juce::Image image_;
  int imageWidth_ = 0;
  int imageHeight_ = 0;
  std::function<void()> completion_ = [] {};

  juce::WaitableEvent wakeUp_;
  std::atomic<int> backgroundRenders_{0};
};

}  // namespace morvanta
