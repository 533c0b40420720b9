/*
 * Fills one image cache from two sides: a canvas asking for a new size renders on its own thread
 * under the image lock, while the background loop redraws the cached size for new scenes and holds
 * no lock during the render. The loop therefore has to compare the sizes again before it stores
 * its result.
 */
#include "ui/voicemap/MapRenderThread.h"

#include "ui/voicemap/MapImageRenderer.h"

namespace morvanta {
namespace {

constexpr int idleWaitMs = 50;

}  // namespace

MapRenderThread::MapRenderThread() : juce::Thread("RayTracer"), scene_(std::make_shared<MapScene>()) { startThread(); }

MapRenderThread::~MapRenderThread() {
  // The flag is set before the signal, so the woken loop finds it and leaves.
  signalThreadShouldExit();
  wakeUp_.signal();
  stopThread(-1);
}

void MapRenderThread::publishScene(std::shared_ptr<const MapScene> scene) {
  if (scene == nullptr) scene = std::make_shared<MapScene>();
  {
    std::scoped_lock lock(sceneLock_);
    scene_.swap(scene);
  }
  // Signalled after the swap, so that the woken thread reads the new scene.
  wakeUp_.signal();
  // The old scene goes here, outside the lock.
}

std::shared_ptr<const MapScene> MapRenderThread::scene() const {
  std::scoped_lock lock(sceneLock_);
  return scene_;
}

void MapRenderThread::setCompletionFunction(std::function<void()> completion) {
  // A no-op stands in for an empty function, so run can call it unchecked.
  if (!completion) completion = [] {};
  std::scoped_lock lock(imageLock_);
  completion_.swap(completion);
}

juce::Image MapRenderThread::getImage(int width, int height) {
  std::scoped_lock lock(imageLock_);
  if (width == imageWidth_ && height == imageHeight_) return image_;
  // With a valid image cached, a zero size passes on and replaces it with a null image, which
  // keeps the background loop idle until a usable size is asked for.
  if (!image_.isValid() && (width <= 0 || height <= 0)) return {};
  renderIntoCache(*scene(), width, height, {});
  return image_;
}

void MapRenderThread::renderIntoCache(const MapScene& scene, int width, int height,
                                      const std::function<bool()>& shouldStop) {
  juce::Image rendered;
  if (!renderMapImage(scene, width, height, rendered, shouldStop)) return;  // the previous image stays
  image_ = rendered;
  imageWidth_ = width;
  imageHeight_ = height;
}

void MapRenderThread::run() {
  while (!threadShouldExit()) {
    // Publications during a render merge into one wake-up; the scene is fetched after it, so only
    // the newest is drawn.
    if (!wakeUp_.wait(idleWaitMs) || threadShouldExit()) continue;
    int width = 0, height = 0;
    {
      std::scoped_lock lock(imageLock_);
      if (!image_.isValid()) continue;  // no canvas has asked for an image yet
      width = imageWidth_;
      height = imageHeight_;
    }
    const std::shared_ptr<const MapScene> current = scene();
    juce::Image rendered;
    if (!renderMapImage(*current, width, height, rendered, [this] { return threadShouldExit(); })) continue;
    std::function<void()> completion;
    {
      std::scoped_lock lock(imageLock_);
      // A canvas that asked for another size meanwhile has its image already.
      if (width != imageWidth_ || height != imageHeight_) continue;
      image_ = rendered;
      completion = completion_;
      backgroundRenders_.fetch_add(1);
    }
    rendered = juce::Image();
    completion();
  }
}

}  // namespace morvanta
