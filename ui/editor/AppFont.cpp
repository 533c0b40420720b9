#include "ui/editor/AppFont.h"

#include <fontconfig/fontconfig.h>

#include <iostream>

namespace morvanta {

juce::File findSystemFontFile(const juce::String& family) {
  if (FcInit() == FcFalse) return {};
  juce::File found;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toRawUTF8()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    // fontconfig always answers some font: take it only when it is the family.
    bool isFamily = false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
      isFamily = isFamily || family == juce::String::fromUTF8(reinterpret_cast<const char*>(name));
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    if (isFamily && index == 0 && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      const auto path = juce::String::fromUTF8(reinterpret_cast<const char*>(file));
      if (juce::File::isAbsolutePath(path)) found = juce::File(path);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

juce::File findAppFontFile(const juce::File& fontsFolder) {
  if (fontsFolder != juce::File()) {
    auto bundled = fontsFolder.getChildFile(appFontFileName);
    if (bundled.existsAsFile()) return bundled;
  }
  return findSystemFontFile(appFontFamily);
}

juce::Typeface::Ptr loadAppTypeface(const juce::File& fontFile) {
  juce::MemoryBlock data;
  if (fontFile == juce::File() || !fontFile.existsAsFile() || !fontFile.loadFileAsData(data) || data.isEmpty()) {
    std::cerr << "WARNING: could not load app font file." << std::endl;
    return nullptr;
  }
  auto typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
  if (typeface == nullptr || typeface->getName() != appFontFamily) {
    std::cerr << "WARNING: could not create typeface." << std::endl;
    return nullptr;
  }
  return typeface;
}

}  // namespace morvanta
