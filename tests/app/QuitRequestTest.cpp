/*
 * Checks that a request to quit runs the quit callback at once when no modal component is open,
 * and otherwise closes the open ones and calls the retry callback later. The retry makes the same
 * request again, which then finds nothing open and quits.
 */
#include <gtest/gtest.h>

#include "app/QuitRequest.h"
#include "support/MessagePump.h"
#include "ui/editor/ModalOverlay.h"

namespace morvanta {
namespace {

TEST(QuitRequestTest, WithoutDialogsTheQuitIsImmediate) {
  int quits = 0, retries = 0;
  EXPECT_TRUE(closeModalComponentsThenQuit([&] { ++quits; }, [&] { ++retries; }));
  EXPECT_EQ(quits, 1);
  ASSERT_TRUE(test::drainMessageQueue());
  EXPECT_EQ(retries, 0);
}

TEST(QuitRequestTest, TwoStackedOverlaysEndWithZeroBeforeTheQuit) {
  juce::Component host;
  host.setSize(600, 400);
  std::vector<int> results;
  // Both overlays are modal at the same time, and each adds its result to the list.
  for (int i = 0; i < 2; ++i) {
    auto overlay = std::make_unique<ModalOverlay>("Dialog " + juce::String(i), "Quit closes me.", 1);
    overlay->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    ModalOverlay::show(std::move(overlay), host, [&results](int result) { results.push_back(result); });
  }
  ASSERT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 2);

  int quits = 0;
  double quitAt = 0.0;
  std::function<void()> quit = [&] {
    ++quits;
    quitAt = juce::Time::getMillisecondCounterHiRes();
  };
  const double requestedAt = juce::Time::getMillisecondCounterHiRes();
  // Refers to itself, so that a retry which still finds a dialog can ask again. It must live until
  // the quit has run.
  std::function<void()> retry = [&] { closeModalComponentsThenQuit(quit, retry); };
  EXPECT_FALSE(closeModalComponentsThenQuit(quit, retry));
  EXPECT_EQ(quits, 0) << "nothing quits while dialogs are open";

  ASSERT_TRUE(test::pumpUntil([&] { return quits > 0; }));
  EXPECT_EQ(quits, 1);
  // The OK button would have given 1; 0 shows that no button was used.
  EXPECT_EQ(results, (std::vector<int>{0, 0})) << "both overlays ended with 0 by the same request";
  EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
  EXPECT_EQ(host.getNumChildComponents(), 0) << "the overlays were deleted";
  // A lower bound only: the retry is a timer of 100 ms (JUCE counts whole
  // milliseconds, so allow one for rounding).
  EXPECT_GE(quitAt - requestedAt, quitRetryDelayMs - 1.0);
}

}  // namespace
}  // namespace morvanta
