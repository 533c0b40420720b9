/*
 * Puts a typeface that counts requests behind a CachingTypeface and reads from the counts which
 * answers came from the cache. The counting typeface works its answers out from the text or glyph
 * alone, so expected values can be computed by hand. The tests fix the room at 4,096 texts and
 * 1,024 outlines; the last one checks answers only, since two threads share the entries and the
 * counts depend on timing.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "runtime/CachingTypeface.h"

namespace morvanta {
namespace {

// A typeface that answers from the text itself and counts how often it is asked.
class CountingTypeface : public juce::Typeface {
 public:
  CountingTypeface() : juce::Typeface("Counting Sans", "Italic") {}

  float getAscent() const override { return 0.75f; }
  float getDescent() const override { return 0.25f; }
  float getHeightToPointsFactor() const override { return 1.5f; }
  bool isHinted() const override { return true; }

  float getStringWidth(const juce::String& text) override {
    ++widthCalls[text];
    return static_cast<float>(text.length()) * 0.5f;
  }
  // Adds to the arrays without clearing them, so they must come in empty. There is one more offset
  // than glyphs, the last being the end of the text: "ab" gives 0, 0.5 and 1.
  void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override {
    ++glyphCalls[text];
    float x = 0.0f;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p) {
      glyphs.add(static_cast<int>(*p));
      xOffsets.add(x);
      x += 0.5f;
    }
    xOffsets.add(x);
  }
  // Even glyphs have a square outline; odd ones none.
  bool getOutlineForGlyph(int glyph, juce::Path& path) override {
    ++outlineCalls[glyph];
    path.clear();
    if (glyph % 2 != 0) return false;
    path.addRectangle(0.0f, 0.0f, static_cast<float>(glyph), 1.0f);
    return true;
  }

  // Plain maps with no lock, so the two-thread test needs the cache to let in one call at a time.
  std::map<juce::String, int> widthCalls, glyphCalls;
  std::map<int, int> outlineCalls;
};

struct Fixture {
  // The reference-counted pointer below takes over ownership, so this raw one must not be deleted.
  // The members are initialised in this order, the later ones from the one before.
  CountingTypeface* inner = new CountingTypeface();
  juce::Typeface::Ptr innerPtr{inner};
  CachingTypeface cache{innerPtr};
};

TEST(CachingTypefaceTest, CopiesTheNameAndForwardsTheMetrics) {
  Fixture f;
  EXPECT_EQ(f.cache.getName(), "Counting Sans");
  EXPECT_EQ(f.cache.getStyle(), "Italic");
  EXPECT_EQ(f.cache.getAscent(), 0.75f);
  EXPECT_EQ(f.cache.getDescent(), 0.25f);
  EXPECT_EQ(f.cache.getHeightToPointsFactor(), 1.5f);
  EXPECT_TRUE(f.cache.isHinted());
  EXPECT_EQ(f.cache.inner().get(), f.inner);
}

TEST(CachingTypefaceTest, TheSameTextReachesTheInnerTypefaceOnce) {
  Fixture f;
  EXPECT_EQ(f.cache.getStringWidth("Loading..."), 5.0f);
  EXPECT_EQ(f.cache.getStringWidth("Loading..."), 5.0f);
  EXPECT_EQ(f.inner->widthCalls["Loading..."], 1);

  juce::Array<int> glyphs;
  juce::Array<float> offsets;
  f.cache.getGlyphPositions("ab", glyphs, offsets);
  EXPECT_EQ(glyphs, juce::Array<int>('a', 'b'));
  glyphs = {1, 2, 3, 4};
  offsets = {9.0f};
  f.cache.getGlyphPositions("ab", glyphs, offsets);
  EXPECT_EQ(f.inner->glyphCalls["ab"], 1);
  EXPECT_EQ(glyphs, juce::Array<int>('a', 'b')) << "a hit replaces the caller's contents";
  EXPECT_EQ(offsets, juce::Array<float>(0.0f, 0.5f, 1.0f));
}

TEST(CachingTypefaceTest, TheLeastRecentlyUsedTextGoesFirst) {
  Fixture f;
  juce::Array<int> glyphs;
  juce::Array<float> offsets;
  auto ask = [&](int i) {
    const auto text = "text " + juce::String(i);
    f.cache.getStringWidth(text);
    glyphs.clearQuick();
    offsets.clearQuick();
    f.cache.getGlyphPositions(text, glyphs, offsets);
  };
  // Fills the cache exactly with 0 to 4095. Asking for 1 again leaves 0 the oldest, so 4096 drops
  // 0 and not 1; the later request for 0 goes to the inner typeface a second time.
  for (int i = 0; i < 4096; ++i) ask(i);
  ask(1);     // used again in between
  ask(4096);  // the 4,097th text pushes the least recently used one out
  ask(1);
  ask(0);
  EXPECT_EQ(f.inner->widthCalls["text 1"], 1) << "asked again in between: still cached";
  EXPECT_EQ(f.inner->glyphCalls["text 1"], 1);
  EXPECT_EQ(f.inner->widthCalls["text 0"], 2) << "the first text was dropped";
  EXPECT_EQ(f.inner->glyphCalls["text 0"], 2);
  EXPECT_EQ(f.inner->widthCalls["text 3"], 1);
}

TEST(CachingTypefaceTest, OnlyGlyphsWithAnOutlineAreCached) {
  Fixture f;
  juce::Path path;
  EXPECT_TRUE(f.cache.getOutlineForGlyph(4, path));
  path.clear();
  EXPECT_TRUE(f.cache.getOutlineForGlyph(4, path));
  EXPECT_EQ(path.getBounds(), juce::Rectangle<float>(0.0f, 0.0f, 4.0f, 1.0f));
  EXPECT_EQ(f.inner->outlineCalls[4], 1);

  EXPECT_FALSE(f.cache.getOutlineForGlyph(3, path));
  EXPECT_FALSE(f.cache.getOutlineForGlyph(3, path));
  EXPECT_EQ(f.inner->outlineCalls[3], 2) << "a glyph without an outline is asked again";

  // Requests the 1,024 even glyphs from 100 to 2146, which all have outlines and all differ from
  // 4.
  for (int glyph = 100; glyph < 100 + 2 * 1024; glyph += 2) f.cache.getOutlineForGlyph(glyph, path);
  f.cache.getOutlineForGlyph(4, path);
  EXPECT_EQ(f.inner->outlineCalls[4], 2) << "1,024 later outlines pushed it out";
}

TEST(CachingTypefaceTest, TwoThreadsCanUseItAtOnce) {
  Fixture f;
  auto work = [&](int seed) {
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    juce::Path path;
    for (int i = 0; i < 3000; ++i) {
      // 7 and 5,000 have no common factor, so the 3,000 texts of one thread all differ. Together
      // the threads ask for all 5,000, more than fit, so entries are dropped as well.
      const int n = (i * 7 + seed) % 5000;
      const auto text = juce::String(n);
      EXPECT_EQ(f.cache.getStringWidth(text), static_cast<float>(text.length()) * 0.5f);
      glyphs.clearQuick();
      offsets.clearQuick();
      f.cache.getGlyphPositions(text, glyphs, offsets);
      EXPECT_EQ(glyphs.size(), text.length());
      // 1500 is even, so n % 1500 is odd or even just as n is: 4501 gives 1.
      EXPECT_EQ(f.cache.getOutlineForGlyph(n % 1500, path), n % 2 == 0);
    }
  };
  std::thread other(work, 3);
  work(11);
  other.join();
}

}  // namespace
}  // namespace morvanta
