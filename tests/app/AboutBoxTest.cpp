// The About box: what it says, and the documentation link, which opens only
// through the launch seam (no browser is ever started here).

#include <gtest/gtest.h>

#include "app/AppFolders.h"
#include "app/ApplicationSettings.h"
#include "app/FakeAudioHost.h"
#include "app/ProcessLaunch.h"
#include "app/settings/AboutBox.h"
#include "app/settings/SettingsWindow.h"
#include "support/JuceAssertionGuard.h"
#include "support/PeerHost.h"
#include "support/TempFolder.h"

namespace morvanta {
namespace {

juce::StringArray opened;

class AboutBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.shown());
    opened.clear();
    saved_ = processLaunchCalls();
    processLaunchCalls().openDocument = [](const juce::String& address) {
      opened.add(address);
      return true;
    };
  }
  void TearDown() override { processLaunchCalls() = saved_; }

  // Shows the box and pumps until it turns up as a child of the host. The audio side may be null,
  // as the link test passes it.
  AboutBox& open(AudioSettingsHost* audio) {
    AboutBox::show(host_, settings_, audio);
    auto* box = host_.waitForChild<AboutBox>();
    EXPECT_NE(box, nullptr);
    return *box;
  }

  // Members are built from top to bottom and destroyed in reverse, so this guard exists before the
  // settings and the host window and outlasts both.
  const test::JuceAssertionGuard noAssertions_;
  test::TempFolder temp_;
  ApplicationSettings settings_{temp_ / "settings.xml", getTranslationsFolder()};
  test::FakeAudioHost audio_;
  test::PeerHost host_{860, 560};
  ProcessLaunchCalls saved_{};
};

TEST_F(AboutBoxTest, ItNamesTheProgramItsBuildTheProcessorAndTheAudioReadings) {
  auto& box = open(&audio_);
  // A fatal check, because the lines below index items 0 and 1.
  ASSERT_GE(box.items().size(), 2u);
  EXPECT_EQ(box.items()[0].text, "Morvanta");
  const auto lines = juce::StringArray::fromLines(box.items()[1].text);
  ASSERT_EQ(lines.size(), 3) << box.items()[1].text;
  EXPECT_EQ(lines[0], "Version 1.0.1 (" + buildId() + ")");
  EXPECT_TRUE(buildId() == "unknown" || buildId().containsOnly("0123456789abcdefghijklmnopqrstuvwxyz-")) << buildId();
  EXPECT_EQ(lines[1], processorText(juce::SystemStats::getCpuModel()));
  // The four numbers are the readings the fake audio host reports; a null host gives zeros in the
  // same places, the first with two decimals.
  EXPECT_EQ(lines[2], "Debug info: 0.25, 96, 48000, 256");
  EXPECT_EQ(box.documentationLink(), nullptr) << "no address set";
  // The Return key dismisses the box. The test then pumps messages until the box has gone instead
  // of expecting it to vanish within the key press.
  host_.pressKey(juce::KeyPress(juce::KeyPress::returnKey));
  EXPECT_TRUE(test::pumpUntil([this] { return host_.topChild<AboutBox>() == nullptr; }));
}

TEST_F(AboutBoxTest, TheDocumentationLinkNeedsAnHttpsAddressAndOpensThroughTheSeam) {
  const struct {
    juce::String address;
    bool shown;
  } cases[] = {{"https://docs.example.org/morvanta", true},
               {"http://docs.example.org/morvanta", false},
               {"http://127.0.0.1:8000/docs", false},
               {"file:///etc/passwd", false},
               {"javascript:alert(1)", false}};
  // The cases share one host and one settings store, so each pass must close its box before the
  // next one opens; otherwise the wait could find the old box.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    settings_.getGeneralSection().setProperty("documentationUrl", c.address, nullptr);
    // The capture spans just the opening of the box, so the text belongs to this address. The
    // accepted address must print nothing and a refused one must print something.
    testing::internal::CaptureStderr();
    auto& box = open(nullptr);
    const juce::String errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(box.documentationLink() != nullptr, c.shown);
    EXPECT_EQ(errors.isEmpty(), c.shown) << errors;
    if (c.shown) {
      host_.click(*box.documentationLink());
      // The accepted case comes first, so the list holds exactly its address here.
      EXPECT_EQ(opened, juce::StringArray(c.address));
    }
    host_.pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(test::pumpUntil([this] { return host_.topChild<AboutBox>() == nullptr; }));
  }
  // Still one after four refused addresses: none of them reached the launch call.
  EXPECT_EQ(opened.size(), 1);
  // The last case's text is still stored, so refusing an address hides the link without changing
  // the setting.
  EXPECT_EQ(settings_.getDocumentationUrl(), "javascript:alert(1)") << "kept as written";
}

TEST_F(AboutBoxTest, WithoutAnAudioSideTheReadingsAreZero) {
  EXPECT_EQ(debugInfoText(nullptr), "Debug info: 0.00, 0, 0, 0");
}

TEST_F(AboutBoxTest, TheSettingsPanelOpensIt) {
  SettingsWindow::show(host_, settings_, &audio_);
  auto* window = host_.waitForChild<SettingsWindow>();
  ASSERT_NE(window, nullptr);
  host_.click(window->aboutButton());
  EXPECT_NE(host_.waitForChild<AboutBox>(), nullptr);
}

TEST(AboutTextTest, TheProcessorNameIsCleanedAndCut) {
  // Control characters are dropped one by one, not as whole escape sequences: from "Evil", ESC,
  // "[2J", CR, "CPU", tab there remains "Evil[2JCPU". Outer spaces go too, 300 characters are cut
  // to 100, and a name with nothing left falls back to the fixed text.
  const struct {
    juce::String reported;
    juce::String shown;
  } cases[] = {
      {"AMD EPYC 7B13 64-Core Processor", "AMD EPYC 7B13 64-Core Processor"},
      {"  Intel(R) Core(TM) i7\n", "Intel(R) Core(TM) i7"},
      {"Evil\x1b[2J\rCPU\t", "Evil[2JCPU"},
      {juce::String::repeatedString("x", 300), juce::String::repeatedString("x", 100)},
      {"", "Unknown processor"},
      {"\n\t", "Unknown processor"},
  };
  for (const auto& c : cases) EXPECT_EQ(processorText(c.reported), c.shown) << c.reported;
}

}  // namespace
}  // namespace morvanta
