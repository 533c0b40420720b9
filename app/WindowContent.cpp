/*
 * Keeps a single child component and this component the same size in both directions: a resize of
 * the child sets the size here, and a resize here sets the child's bounds.
 */
#include "app/WindowContent.h"

namespace morvanta {

WindowContent::WindowContent(std::unique_ptr<juce::Component> editor) { setEditor(std::move(editor)); }

WindowContent::~WindowContent() { setEditor(nullptr); }

void WindowContent::setEditor(std::unique_ptr<juce::Component> editor) {
  if (editor_ != nullptr) {
    editor_->removeComponentListener(this);
    removeChildComponent(editor_.get());
  }
  editor_ = std::move(editor);
  if (editor_ == nullptr) return;
  addAndMakeVisible(*editor_);
  setSize(editor_->getWidth(), editor_->getHeight());
  editor_->setTopLeftPosition(0, 0);
  // Registered last, so the sizing above does not call back into componentMovedOrResized.
  editor_->addComponentListener(this);
}

void WindowContent::resized() {
  if (editor_ != nullptr) editor_->setBounds(getLocalBounds());
}

void WindowContent::componentMovedOrResized(juce::Component& component, bool, bool wasResized) {
  if (wasResized && &component == editor_.get()) setSize(component.getWidth(), component.getHeight());
}

}  // namespace morvanta
