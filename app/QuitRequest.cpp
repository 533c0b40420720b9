/*
 * Quits at once when no dialog is open; otherwise it cancels them and leaves `retry` to a timer,
 * because cancelled dialogs finish later through the message loop.
 */
#include "app/QuitRequest.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvanta {

bool closeModalComponentsThenQuit(const std::function<void()>& quit, std::function<void()> retry) {
  auto* modal = juce::ModalComponentManager::getInstance();
  if (modal->getNumModalComponents() > 0) {
    modal->cancelAllModalComponents();
    juce::Timer::callAfterDelay(quitRetryDelayMs, std::move(retry));
    return false;
  }
  quit();
  return true;
}

}  // namespace morvanta
