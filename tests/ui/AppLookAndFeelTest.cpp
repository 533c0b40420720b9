/*
 * Checks the application's look: its colour table, its font, and the search for the font file.
 * installAppLookAndFeel sets JUCE's default look and feel, which is shared by the whole process,
 * and the tests read the result back through that default and through plain juce::Font objects.
 * Installs with an unusable font run inside EXPECT_EXIT, in a child process, so they do not change
 * the state of the other tests.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/AppFolders.h"
#include "runtime/CachingTypeface.h"
#include "support/TempFolder.h"
#include "ui/editor/AppColours.h"
#include "ui/editor/AppFont.h"
#include "ui/editor/AppLookAndFeel.h"

namespace morvanta {
namespace {

using test::TempFolder;

// Reads through the default look and feel, so it sees what was really installed and not just what
// the table says. The value is laid out as alpha, red, green, blue.
juce::uint32 colourOf(int id) { return juce::LookAndFeel::getDefaultLookAndFeel().findColour(id).getARGB(); }

TEST(AppLookAndFeelTest, TheColourTableIsInstalled) {
  installAppLookAndFeel(findAppFontFile(getFontsFolder()));
  // Written out by hand on purpose of comparison: the loop over appColourTable() further down
  // would agree with a wrong value in the table, this list does not. In 0xB33B3B41 the alpha is
  // 0xB3, 179 of 255 or about 70 percent.
  const struct {
    int id;
    juce::uint32 argb;
  } expected[] = {
      {juce::ResizableWindow::backgroundColourId, 0xFF373737},
      {juce::TextEditor::backgroundColourId, 0xB33B3B41},
      {juce::TextEditor::outlineColourId, 0x00000000},
      {juce::CaretComponent::caretColourId, 0x80D8D8D8},
      {juce::ToggleButton::textColourId, 0xFFB7B8BB},
      {juce::ToggleButton::tickDisabledColourId, 0x80B7B8BB},
      {juce::Label::textColourId, 0xFFB7B8BB},
      {juce::Label::textWhenEditingColourId, 0xFFE0E0E2},
      {juce::ScrollBar::thumbColourId, 0xFF7C7C7C},
      {juce::PopupMenu::backgroundColourId, 0xF04B4B51},
      {juce::PopupMenu::highlightedBackgroundColourId, 0x10FFFFFF},
      {juce::TextButton::buttonOnColourId, 0xB33B3B41},
      {juce::TextButton::textColourOnId, 0xFFBDBDBD},
      {juce::ComboBox::focusedOutlineColourId, 0xFF2D2D2D},
      {juce::Slider::rotarySliderOutlineColourId, 0xA01A1A1A},
      {juce::TableHeaderComponent::backgroundColourId, 0xFF767777},
      {juce::BubbleComponent::backgroundColourId, 0xE04B4B51},
      {0x0FF18001, 0x33E5E5E5},
      {0x0FF44002, 0xFFB8B8B8},
      {0x0FF18008, 0xFFFF6333},
      {0x0FF18010, 0xB33B3B41},
  };
  for (const auto& e : expected) {
    // Names the id in hex when a check fails, since the loop line is the same for all entries.
    SCOPED_TRACE(juce::String::toHexString(e.id).toStdString());
    EXPECT_EQ(colourOf(e.id), e.argb);
  }
  // Every pair of the table is in place (the later value of an id wins).
  std::map<int, juce::uint32> last;
  for (const auto& [id, argb] : appColourTable()) last[id] = argb;
  for (const auto& [id, argb] : last) EXPECT_EQ(colourOf(id), argb) << juce::String::toHexString(id);
}

TEST(AppLookAndFeelTest, InstallingTwiceKeepsTheDefault) {
  auto& first = installAppLookAndFeel(findAppFontFile(getFontsFolder()));
  // The empty File shows that a later call without a font still returns the first object and
  // leaves it as the default.
  auto& second = installAppLookAndFeel(juce::File());
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &first);
}

TEST(AppLookAndFeelTest, TheApplicationFontIsInstalledAndCoversJapanese) {
  installAppLookAndFeel(findAppFontFile(getFontsFolder()));
  // No typeface name is given, so the font resolves to the default one, which is what the install
  // has to change.
  const auto typeface = juce::Font(16.0f).getTypefacePtr();
  ASSERT_NE(typeface, nullptr);
  EXPECT_EQ(typeface->getName(), "Noto Sans CJK JP");
  // The name alone would also match the plain typeface; the cast proves that the caching one is in
  // use.
  EXPECT_NE(dynamic_cast<CachingTypeface*>(typeface.get()), nullptr);

  juce::Array<int> glyphs;
  juce::Array<float> offsets;
  // The three bytes are one UTF-8 character, hence exactly one glyph below.
  typeface->getGlyphPositions(juce::CharPointer_UTF8("\xe8\xaa\xad"), glyphs, offsets);
  ASSERT_EQ(glyphs.size(), 1);
  EXPECT_NE(glyphs[0], 0) << "a real glyph, not the missing-glyph box";
  juce::Path outline;
  // A glyph number alone does not prove that anything is drawn, so the outline must exist and have
  // content.
  EXPECT_TRUE(typeface->getOutlineForGlyph(glyphs[0], outline));
  EXPECT_FALSE(outline.isEmpty());
}

TEST(AppLookAndFeelTest, WithoutTheFontFileJucesDefaultFontIsUsed) {
  // A failed EXPECT in the child would not reach this process, so the result travels as the exit
  // code: 0 only if the font fell back and the colours were installed all the same. The last
  // argument is a regex matched against the child's stderr.
  EXPECT_EXIT(
      {
        installAppLookAndFeel(juce::File("/nonexistent/NotoSansCJKjp-Regular.otf"));
        const bool fallback = juce::Font(16.0f).getTypefacePtr()->getName() != "Noto Sans CJK JP";
        std::exit(fallback && colourOf(juce::ResizableWindow::backgroundColourId) == 0xFF373737 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "WARNING: could not load app font file\\.");
}

// Two files that can be found but not used: one is no font at all, the other holds a different
// family. Both give the "create" warning, unlike a missing path, which gives the "load" one.
TEST(AppLookAndFeelTest, AFileThatIsNotTheFontGivesTheDefaultFont) {
  const auto text = getTranslationsFolder().getChildFile("en-us.txt");
  EXPECT_EXIT(
      {
        installAppLookAndFeel(text);
        std::exit(juce::Font(16.0f).getTypefacePtr()->getName() != "Noto Sans CJK JP" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "WARNING: could not create typeface\\.");
  const juce::File serif("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc");
  // Skips only the second case; the text file has been tried by now.
  if (!serif.existsAsFile()) GTEST_SKIP() << "no second face installed";
  EXPECT_EXIT(
      {
        installAppLookAndFeel(serif);
        std::exit(juce::Font(16.0f).getTypefacePtr()->getName() != "Noto Serif CJK JP" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "WARNING: could not create typeface\\.");
}

TEST(AppLookAndFeelTest, TheFontFileIsTheBundledOneOrTheSystemsFamily) {
  TempFolder temp;
  // The random Uuid makes a name no installed family has; not found is an empty File.
  EXPECT_EQ(findSystemFontFile("No Such Family " + juce::Uuid().toString()), juce::File());
  const auto system = findSystemFontFile("Noto Sans CJK JP");
  EXPECT_TRUE(system.existsAsFile()) << "fonts-noto-cjk provides the family";
  // The folder is still empty here, so the search falls back to the system's font. This must come
  // before the write below.
  EXPECT_EQ(findAppFontFile(temp.path()), system);
  const auto bundled = temp.write("NotoSansCJKjp-Regular.otf", juce::String("x"));
  // Once the file exists it wins over the system's font. Its content is just "x", so the search
  // does not look inside; whether the file is usable shows at install.
  EXPECT_EQ(findAppFontFile(temp.path()), bundled);
}

}  // namespace
}  // namespace morvanta
