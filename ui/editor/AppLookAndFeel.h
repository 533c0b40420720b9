#pragma once

// The program's look and feel: JUCE's V4 look and feel with the program's dark
// colour scheme, the fixed colour values and own colour ids of AppColours.h,
// and the application font (AppFont.h), wrapped in a CachingTypeface, as the
// default sans-serif typeface. One instance is installed as JUCE's default
// look and feel before the editor is built; it lives until JUCE shuts down.

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvanta {

class AppLookAndFeel : public juce::LookAndFeel_V4 {
 public:
  // Sets the scheme, then enters the colour table (later pairs win).
  AppLookAndFeel();
};

// Installs the look and feel as JUCE's default and the typeface of
// `fontFile` as its default font (the default font stays when the typeface
// cannot be loaded; see loadAppTypeface). When the program's look and feel is
// already the default, nothing changes. Answers the default look and feel.
// Message thread only.
AppLookAndFeel& installAppLookAndFeel(const juce::File& fontFile);
// The same with the application font file (findAppFontFile).
AppLookAndFeel& installAppLookAndFeel();

}  // namespace morvanta
