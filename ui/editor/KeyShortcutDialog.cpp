/*
 * Captures one key for a shortcut in a modal overlay. An accepted key press replaces the held key
 * and rewrites the status line; when the overlay closes with result 1, the value
 * addOkCancelButtons gives to OK, the callback made in show passes the held key on.
 */
#include "ui/editor/KeyShortcutDialog.h"

#include "ui/editor/MessageDialogs.h"
#include "ui/editor/ShortcutStatusLabel.h"

namespace morvanta {

KeyShortcutDialog::KeyShortcutDialog(const juce::String& message, const juce::KeyPress& currentKey)
    : ModalOverlay(TRANS("Assign key shortcut"), message, 0), held_(currentKey), status_(makeShortcutStatusLabel()) {
  addComponent(status_);
  addOkCancelButtons(*this, {}, {});
  refreshStatus();
}

// Looks at the key code and not at the modifiers, so Ctrl+Return is refused just like Return.
bool KeyShortcutDialog::canBeAssigned(const juce::KeyPress& key) {
  if (!key.isValid()) return false;
  const int code = key.getKeyCode();
  return code != juce::KeyPress::returnKey && code != juce::KeyPress::escapeKey && code != juce::KeyPress::spaceKey &&
         code != juce::KeyPress::deleteKey;
}

juce::String KeyShortcutDialog::statusText() const { return status_->getText(); }

void KeyShortcutDialog::refreshStatus() {
  status_->setText(
      shortcutStatusText(held_.isValid() ? held_.getTextDescription() : juce::String(),
                         TRANS("Press a key to assign a shortcut."), TRANS("Press a key to change the assignment.")),
      juce::dontSendNotification);
}

bool KeyShortcutDialog::keyPressed(const juce::KeyPress& key, juce::Component* originator) {
  if (!canBeAssigned(key)) return ModalOverlay::keyPressed(key, originator);
  // The last key wins: pressing A and then F5 leaves F5 held.
  held_ = key;
  refreshStatus();
  return true;
}

juce::Component::SafePointer<KeyShortcutDialog> KeyShortcutDialog::show(
    juce::Component& parent, const juce::String& message, const juce::KeyPress& currentKey,
    std::function<void(const juce::KeyPress&)> onDone) {
  auto dialog = std::make_unique<KeyShortcutDialog>(message, currentKey);
  // Taken before the move below, which leaves `dialog` empty.
  juce::Component::SafePointer<KeyShortcutDialog> shown(dialog.get());
  ModalOverlay::showAsync(std::move(dialog), parent, [shown, done = std::move(onDone)](int result) {
    // The held key lives in the dialog, so the safe pointer is tested first; it turns null once
    // the dialog is deleted.
    if (result == 1 && done && shown != nullptr) done(shown->heldKey());
  });
  return shown;
}

}  // namespace morvanta
