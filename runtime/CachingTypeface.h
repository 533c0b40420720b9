#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

#include "runtime/LruCache.h"

namespace morvanta {

// A typeface that wraps another and remembers the answers of its three
// expensive operations in least-recently-used caches: string widths and glyph
// positions (4096 texts each, keyed by the text's UTF-8 bytes) and glyph
// outlines (1024 glyphs; a glyph without an outline is asked again each time).
// The other operations go to the wrapped typeface unchanged.
//
// One recursive lock guards the caches and every call of the wrapped
// typeface, so text may be measured and drawn on several threads at once.
class CachingTypeface : public juce::Typeface {
 public:
  static constexpr std::size_t widthEntries = 4096;
  static constexpr std::size_t glyphEntries = 4096;
  static constexpr std::size_t outlineEntries = 1024;

  // Takes the wrapped typeface's name and style; keeps it alive.
  explicit CachingTypeface(juce::Typeface::Ptr inner);

  bool isSuitableForFont(const juce::Font& font) const override;
  float getAscent() const override;
  float getDescent() const override;
  float getHeightToPointsFactor() const override;
  float getStringWidth(const juce::String& text) override;
  void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
  bool getOutlineForGlyph(int glyphNumber, juce::Path& path) override;
  juce::EdgeTable* getEdgeTableForGlyph(int glyphNumber, const juce::AffineTransform& transform,
                                        float fontHeight) override;
  bool isHinted() const override;

  const juce::Typeface::Ptr& inner() const { return inner_; }

 private:
  struct GlyphRun {
    std::vector<int> glyphs;
    std::vector<float> xOffsets;
  };

  const juce::Typeface::Ptr inner_;
  juce::CriticalSection lock_;
  LruCache<std::string, float> widths_{widthEntries};
  LruCache<std::string, GlyphRun> glyphRuns_{glyphEntries};
  LruCache<int, juce::Path> outlines_{outlineEntries};
};

}  // namespace morvanta
