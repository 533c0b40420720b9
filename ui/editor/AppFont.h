#pragma once

// The application font: "Noto Sans CJK JP", which covers Latin, Japanese and
// Chinese text. It is loaded from its file's bytes (JUCE on Linux does not
// find fonts kept in collections), checked by its name, and never also asked
// for by family name (JUCE would then mix the glyphs of the two).

#include <juce_graphics/juce_graphics.h>

namespace morvanta {

inline constexpr const char* appFontFamily = "Noto Sans CJK JP";
inline constexpr const char* appFontFileName = "NotoSansCJKjp-Regular.otf";

// The font file that fontconfig matches for `family` when the match really is
// that family and its first face; the empty file otherwise.
juce::File findSystemFontFile(const juce::String& family);

// <fontsFolder>/NotoSansCJKjp-Regular.otf when it exists, else the system's
// file of the family (see above); the empty file when there is neither.
juce::File findAppFontFile(const juce::File& fontsFolder);

// The typeface of the file's first face. Prints "WARNING: could not load app
// font file." when the file cannot be read, or "WARNING: could not create
// typeface." when it holds no usable typeface of the application font's
// family, and answers null in both cases.
juce::Typeface::Ptr loadAppTypeface(const juce::File& fontFile);

}  // namespace morvanta
