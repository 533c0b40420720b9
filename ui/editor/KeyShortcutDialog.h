#pragma once

// The key-shortcut dialog: "Assign key shortcut", the caller's message, a
// status line and OK / Cancel. Every key pressed while it is open becomes the
// held key, except Return, Escape, Space and forward Delete, which are never
// assigned and pass on (Return and Escape to OK and Cancel). onDone gets the
// held key (the initial one when no key was pressed) and runs only for OK.

#include <functional>

#include "ui/editor/ModalOverlay.h"

namespace morvanta {

class KeyShortcutDialog : public ModalOverlay {
 public:
  KeyShortcutDialog(const juce::String& message, const juce::KeyPress& currentKey);

  // Shows the dialog on `parent` (posted to the message thread).
  static juce::Component::SafePointer<KeyShortcutDialog> show(juce::Component& parent, const juce::String& message,
                                                              const juce::KeyPress& currentKey,
                                                              std::function<void(const juce::KeyPress&)> onDone);

  // Whether a key can be captured (and so assigned).
  static bool canBeAssigned(const juce::KeyPress& key);

  const juce::KeyPress& heldKey() const { return held_; }
  juce::String statusText() const;

  bool keyPressed(const juce::KeyPress& key, juce::Component* originator) override;
  using ModalOverlay::keyPressed;

 private:
  void refreshStatus();

  juce::KeyPress held_;
  std::shared_ptr<juce::Label> status_;
};

}  // namespace morvanta
