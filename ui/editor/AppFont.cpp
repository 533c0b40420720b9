#include "ui/editor/AppFont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iostream>

namespace morvanta {

juce::File findSystemFontFile(const juce::String& family) {
  // A configuration of our own, released afterwards: nothing of fontconfig
  // stays behind (JUCE itself does not use it).
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return {};
  juce::File found;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.toRawUTF8()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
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
  FcConfigDestroy(config);
  return found;
}

namespace {

// The family of the first face in the bytes, or "" when they hold no usable
// face. JUCE's own loader dereferences a null face for bytes that are not a
// font (and a missing character map), so they are checked here first.
juce::String familyOfFirstFace(const void* data, std::size_t size) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return {};
  juce::String family;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) == 0) {
    if (face->num_charmaps > 0 && face->family_name != nullptr) family = juce::String::fromUTF8(face->family_name);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return family;
}

}  // namespace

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
  juce::Typeface::Ptr typeface;
  if (familyOfFirstFace(data.getData(), data.getSize()) == appFontFamily)
    typeface = juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
  if (typeface == nullptr || typeface->getName() != appFontFamily) {
    std::cerr << "WARNING: could not create typeface." << std::endl;
    return nullptr;
  }
  return typeface;
}

}  // namespace morvanta
