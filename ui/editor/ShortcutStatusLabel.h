#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace morvanta {

// The status line of the shortcut dialogs: what is assigned now and what to
// do, on a faint dark background.
std::shared_ptr<juce::Label> makeShortcutStatusLabel();

// "Currently assigned to: <assigned>" and, on a second line, `change`; just
// `prompt` when nothing is assigned (`assigned` empty).
juce::String shortcutStatusText(const juce::String& assigned, const juce::String& prompt, const juce::String& change);

}  // namespace morvanta
