#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvanta {

// The main window's content: it holds the editor (any component) at its
// size, and takes the editor's new size whenever the editor resizes itself,
// so the window follows.
class WindowContent : public juce::Component, private juce::ComponentListener {
 public:
  explicit WindowContent(std::unique_ptr<juce::Component> editor);
  ~WindowContent() override;

  juce::Component* editor() const { return editor_.get(); }
  // Replaces the editor (for example the loading screen by the real editor).
  void setEditor(std::unique_ptr<juce::Component> editor);

  void resized() override;

 private:
  void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

  std::unique_ptr<juce::Component> editor_;
};

}  // namespace morvanta
