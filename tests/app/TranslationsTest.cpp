/*
 * Holds the language files to the texts in the sources. The first test scans the source folders
 * for literals handed to TRANS and compares that set with the keys JUCE reads from the Japanese
 * and Chinese files, so adding, rewording or dropping a text means editing both. The second test
 * checks each file's encoding and its declared language and country.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "app/AppFolders.h"

namespace morvanta {
namespace {

// The C++ string literal's text with its escapes resolved.
std::string unescape(const std::string& literal) {
  std::string text;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      text += literal[i];
      continue;
    }
    const char next = literal[++i];
    text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return text;
}

// Every text the program's sources pass to TRANS.
std::set<std::string> translatedTexts() {
  // Group 1 is the text between the quotes. The \\. branch consumes an escaped quote, so it does
  // not end the match. A call on a variable or on several adjacent literals is not matched.
  const std::regex call(R"re(TRANS\s*\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");
  std::set<std::string> texts;
  const juce::File root(MORVANTA_SOURCE_DIR);
  for (const char* area : {"app", "ui", "processor", "runtime", "engine"}) {
    for (const auto& entry : juce::RangedDirectoryIterator(root.getChildFile(area), true, "*.cpp;*.h")) {
      const auto source = entry.getFile().loadFileAsString().toStdString();
      // The iterator and its matches point into source, so that string has to outlive the loop.
      for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it)
        texts.insert(unescape((*it)[1].str()));
    }
  }
  return texts;
}

std::set<std::string> keysOf(const juce::String& code) {
  // false keeps the keys case-sensitive.
  const juce::LocalisedStrings strings(getTranslationsFolder().getChildFile(code + ".txt"), false);
  std::set<std::string> keys;
  for (const auto& key : strings.getMappings().getAllKeys()) keys.insert(key.toStdString());
  return keys;
}

TEST(TranslationsTest, EveryTranslatedTextHasItsTranslationsAndNoMore) {
  const auto texts = translatedTexts();
  // A wrong source folder would give an empty set, which would equal an empty language file.
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(texts.count("Loading...") == 1);
  for (const char* code : {"ja-jp", "zh"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(keysOf(code), texts);
  }
}

TEST(TranslationsTest, TheLanguageFilesDeclareTheirLanguageAndCountry) {
  const struct {
    const char* code;
    const char* language;
    const char* country;
  } files[] = {{"en-us", "English", "us"},
               {"ja-jp", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "jp"},
               {"zh", "\xe4\xb8\xad\xe6\x96\x87", "cn"}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.code);
    const auto file = getTranslationsFolder().getChildFile(juce::String(f.code) + ".txt");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(static_cast<const char*>(bytes.getData()),
                                                      static_cast<int>(bytes.getSize())));
    const juce::LocalisedStrings strings(file, false);
    EXPECT_EQ(strings.getLanguageName(), juce::String(juce::CharPointer_UTF8(f.language)));
    EXPECT_EQ(strings.getCountryCodes(), juce::StringArray(f.country));
  }
  const juce::LocalisedStrings english(getTranslationsFolder().getChildFile("en-us.txt"), false);
  // JUCE returns the text itself when it has no mapping.
  EXPECT_EQ(english.getMappings().size(), 0) << "English needs no texts";
}

}  // namespace
}  // namespace morvanta
