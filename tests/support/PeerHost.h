#pragma once

// A plain component shown as a window of its own (a real window under Xvfb),
// for dialogs to be shown on, with helpers that send input through its peer
// as the window system does. Message thread (JUCE_MAIN tests) only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "support/MessagePump.h"
#include "support/XErrors.h"
#include "ui/editor/AppLookAndFeel.h"

namespace morvanta::test {

// The keys that answer dialogs.
inline const juce::KeyPress returnKey(juce::KeyPress::returnKey);
inline const juce::KeyPress escapeKey(juce::KeyPress::escapeKey);

class PeerHost : public juce::Component {
 public:
  explicit PeerHost(int width = 640, int height = 480) {
    // JUCE installs its tolerant X error handler only in applications;
    // without a window manager some of its window properties name atoms that
    // do not exist, and Xlib's default handler would end the test on them.
    tolerateXErrors();
    // With the program's font (Japanese and Chinese texts need it).
    installAppLookAndFeel();
    setSize(width, height);
    addToDesktop(0);
    setVisible(true);
    shown_ = pumpUntil([this] { return isShowing() && getPeer() != nullptr; });
  }
  ~PeerHost() override {
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    drainMessageQueue();
    removeFromDesktop();
  }

  // Whether the window appeared.
  bool shown() const { return shown_; }

  void paint(juce::Graphics& g) override { g.fillAll(findColour(juce::ResizableWindow::backgroundColourId)); }

  juce::ComponentPeer& peer() { return *getPeer(); }

  // A key press through the peer; answers whether a component consumed it.
  bool pressKey(const juce::KeyPress& key) {
    const bool used = peer().handleKeyPress(key);
    drainMessageQueue();
    return used;
  }

  void mouse(juce::Point<int> where, bool buttonDown) {
    const auto mods = buttonDown ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
  }

  // A click at the centre of `target` (a component inside this window).
  void click(juce::Component& target) { clickAt(getLocalPoint(&target, target.getLocalBounds().getCentre())); }

  void clickAt(juce::Point<int> where) {
    mouse(where, false);
    mouse(where, true);
    mouse(where, false);
    drainMessageQueue();
  }

  void drag(juce::Point<int> from, juce::Point<int> to) {
    mouse(from, false);
    mouse(from, true);
    for (int step = 1; step <= 4; ++step) mouse(from + (to - from) * step / 4, true);
    mouse(to, false);
    drainMessageQueue();
  }

  // The topmost direct child of type T (the last one added), or null.
  template <typename T>
  T* topChild() const {
    for (int i = getNumChildComponents(); --i >= 0;)
      if (auto* found = dynamic_cast<T*>(getChildComponent(i))) return found;
    return nullptr;
  }

  // Waits until a child of type T shows (dialogs are shown asynchronously).
  template <typename T>
  T* waitForChild() {
    T* found = nullptr;
    pumpUntil([&] { return (found = topChild<T>()) != nullptr && found->isCurrentlyModal(); });
    return found;
  }

 private:
  bool shown_ = false;
};

// The first component below `root` (depth first) that is a T and passes `test`.
template <typename T>
T* findDescendant(juce::Component& root, const std::function<bool(T&)>& test = {}) {
  for (auto* child : root.getChildren()) {
    if (auto* match = dynamic_cast<T*>(child); match != nullptr && (!test || test(*match))) return match;
    if (auto* deeper = findDescendant<T>(*child, test)) return deeper;
  }
  return nullptr;
}

}  // namespace morvanta::test
