// The update question, the download window and the closing message in a real
// window (under Xvfb in CI), against the local test server.

#include <gtest/gtest.h>

#include <optional>

#include "app/AppFolders.h"
#include "app/ApplicationSettings.h"
#include "app/update/DownloadWindow.h"
#include "app/update/UpdateChecker.h"
#include "support/JuceAssertionGuard.h"
#include "support/PeerHost.h"
#include "support/TempFolder.h"
#include "update/UpdateServer.h"
#include "update/UpdateTestKit.h"

namespace morvanta {
namespace {

using test::TempFolder;

using test::escapeKey;
using test::returnKey;

// Each test gets its own server, folder, settings and host window. A test first calls
// askWithLinkTo, answers the question with a key, then pumps the message loop until the expected
// child window or finished_ appears.
class UpdateWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.shown());
    ASSERT_TRUE(server_.started());
    server_.put("u.bin", payload_);
  }

  // Starts a check whose offer links to `linkPath` and waits for the question.
  ModalOverlay* askWithLinkTo(const juce::String& linkPath) {
    // The offer's hash and its size (200000) come from payload_, the same bytes that SetUp serves
    // as u.bin, so a complete download passes both comparisons. Change the payload in one place
    // only.
    server_.put("offer.json", R"({"version":"1.0.2","downloadLinks":[")" + server_.url(linkPath) + R"("],"sha256":")" +
                                  test::sha256Of(payload_) + R"(","size":)" +
                                  juce::String(static_cast<int>(payload_.getSize())) + "}");
    settings_.setCheckUpdates(true);
    settings_.getGeneralSection().setProperty("updateUrl", server_.url("/file/offer.json"), nullptr);
    UpdateCheckOptions options;
    options.startDelayMs = 1;
    options.timeoutMs = 5000;
    options.downloadTimeoutMs = 60000;
    options.allowLoopbackHttp = true;
    options.downloadsFolder = downloads();
    checker_ = std::make_unique<UpdateChecker>(
        settings_, [this] { return &host_; }, options);
    // Keeps the result and its arrival time: tests wait on finished_ and measure delays from
    // finishedAtMs_. An empty finished_ means that nobody was told.
    checker_->onDownloadFinished = [this](const DownloadResult& result) {
      finished_ = result;
      finishedAtMs_ = juce::Time::getMillisecondCounterHiRes();
    };
    EXPECT_TRUE(checker_->start());
    return host_.waitForChild<ModalOverlay>();
  }

  juce::File downloads() const { return temp_ / "downloads"; }

  // Members are destroyed in reverse order, so the order matters: the checker goes before the host
  // window, the server and the settings it uses, and the assertion guard outlives them all.
  // settings_ needs temp_ for its path.
  const test::JuceAssertionGuard noAssertions_;
  const test::CountingLaunches launches_;
  TempFolder temp_;
  ApplicationSettings settings_{temp_ / "settings.xml", getTranslationsFolder()};
  test::UpdateServer server_;
  const juce::MemoryBlock payload_ = test::patternBytes(200000, 5);
  test::PeerHost host_{860, 560};
  std::unique_ptr<UpdateChecker> checker_;
  std::optional<DownloadResult> finished_;
  double finishedAtMs_ = 0;
};

TEST_F(UpdateWindowTest, YesDownloadsTheUpdateAndSaysWhereItIs) {
  auto* question = askWithLinkTo("/file/u.bin");
  ASSERT_NE(question, nullptr);
  ASSERT_EQ(question->items().size(), 2u);
  EXPECT_EQ(question->items()[0].text, "Update Available");
  EXPECT_EQ(question->items()[1].text, "Morvanta 1.0.2 is available. Download update?");
  ASSERT_EQ(question->buttons().size(), 2u);
  EXPECT_EQ(question->buttons()[0]->getButtonText(), "Yes");

  // Return gives the "Yes" answer, which replaces the question by the download window.
  host_.pressKey(returnKey);
  auto* window = host_.waitForChild<DownloadWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->items()[0].text, "Downloading Resources");
  EXPECT_EQ(window->items()[1].text, "Please wait while the update is being downloaded...");
  EXPECT_NE(test::findDescendant<juce::ProgressBar>(*window), nullptr);
  EXPECT_EQ(window->cancelButton().getButtonText(), "Cancel");

  ASSERT_TRUE(test::pumpUntil([this] { return finished_.has_value(); }));
  EXPECT_EQ(finished_->outcome, DownloadOutcome::ok);
  // The window must already be gone when the result is delivered; the closing message comes up
  // after it.
  EXPECT_EQ(host_.topChild<DownloadWindow>(), nullptr) << "the window closed";
  auto* message = host_.waitForChild<ModalOverlay>();
  ASSERT_NE(message, nullptr);
  // The saved name differs from the link's u.bin, so the file has to be looked for under this
  // fixed name.
  const auto file = downloads().getChildFile("Morvanta-update.bin");
  EXPECT_EQ(message->items()[1].text, "The update was downloaded to: " + file.getFullPathName());
  juce::MemoryBlock bytes;
  ASSERT_TRUE(file.loadFileAsData(bytes));
  EXPECT_EQ(bytes, payload_);
  host_.pressKey(returnKey);
  EXPECT_TRUE(test::pumpUntil([this] { return host_.topChild<ModalOverlay>() == nullptr; }));
  EXPECT_EQ(test::CountingLaunches::calls(), 0) << "the file is not opened or run";
}

TEST_F(UpdateWindowTest, AFailureIsShownHalfASecondLater) {
  ASSERT_NE(askWithLinkTo("/status/404"), nullptr);
  host_.pressKey(returnKey);
  double completedMs = 0;
  ASSERT_TRUE(test::pumpUntil([&] {
    // Notes the first poll at which the download thread has stopped. download() is null until the
    // question is answered, hence the check before the thread is asked.
    if (completedMs == 0 && checker_->download() != nullptr && !checker_->download()->isThreadRunning())
      completedMs = juce::Time::getMillisecondCounterHiRes();
    return finished_.has_value();
  }));
  EXPECT_EQ(finished_->outcome, DownloadOutcome::httpError);
  auto* message = host_.waitForChild<ModalOverlay>();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->items()[1].text, "The update could not be downloaded: the server answered HTTP 404.");
  // The end is seen only at a poll, a little after it happened, which shortens the measured gap;
  // 450 leaves 50 ms for that.
  EXPECT_GE(finishedAtMs_ - completedMs, 450.0) << "the message waits 500 ms after the download ended";
  // The downloads folder was made for the attempt, but the failed download leaves no partial file
  // in it.
  EXPECT_TRUE(downloads().isDirectory() && temp_.entries("downloads").isEmpty());
}

TEST_F(UpdateWindowTest, NoAtTheQuestionDownloadsNothing) {
  ASSERT_NE(askWithLinkTo("/file/u.bin"), nullptr);
  host_.pressKey(escapeKey);
  EXPECT_TRUE(test::pumpUntil([this] { return host_.topChild<ModalOverlay>() == nullptr; }));
  // The condition is never true, so this pumps for the full 300 ms and gives an unwanted download
  // time to show itself.
  test::pumpUntil([] { return false; }, 300);
  EXPECT_EQ(checker_->download(), nullptr);
  EXPECT_EQ(server_.requests().size(), 1) << "only the check";
}

TEST_F(UpdateWindowTest, CancelStopsTheDownloadAndClosesTheWindow) {
  ASSERT_NE(askWithLinkTo("/stall/1000/u.bin"), nullptr);
  host_.pressKey(returnKey);
  auto* window = host_.waitForChild<DownloadWindow>();
  ASSERT_NE(window, nullptr);
  // Request one fetched offer.json and request two is the download. Waiting for both makes sure
  // the cancel meets a transfer in progress, not one yet to begin.
  ASSERT_TRUE(test::pumpUntil([this] { return server_.requests().size() == 2; }));
  host_.click(window->cancelButton());
  EXPECT_TRUE(test::pumpUntil([this] { return host_.topChild<DownloadWindow>() == nullptr; })) << "closed at once";
  ASSERT_TRUE(test::pumpUntil([this] { return finished_.has_value(); }));
  EXPECT_EQ(finished_->outcome, DownloadOutcome::cancelled);
  // 700 ms is longer than the 500 ms that a failure message waits, so a message wrongly scheduled
  // by the cancel would be on screen by now.
  test::pumpUntil([] { return false; }, 700);
  EXPECT_EQ(host_.topChild<ModalOverlay>(), nullptr) << "a cancel shows no message";
  EXPECT_TRUE(temp_.entries("downloads").isEmpty());
}

TEST_F(UpdateWindowTest, QuittingDuringTheDownloadCancelsAndJoinsIt) {
  ASSERT_NE(askWithLinkTo("/stall/1000/u.bin"), nullptr);
  host_.pressKey(returnKey);
  ASSERT_NE(host_.waitForChild<DownloadWindow>(), nullptr);
  ASSERT_TRUE(test::pumpUntil([this] { return server_.requests().size() == 2; }));
  // What the quit request and the shutdown do.
  juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
  // No messages are pumped between this call and the thread check below, so shutdown itself has to
  // stop the download and wait for its thread.
  checker_->shutdown();
  ASSERT_NE(checker_->download(), nullptr);
  EXPECT_FALSE(checker_->download()->isThreadRunning()) << "joined";
  EXPECT_TRUE(temp_.entries("downloads").isEmpty());
  // The checker goes before the queue is drained: a message the download left behind must cope
  // with its absence and must not call onDownloadFinished.
  checker_.reset();
  test::drainMessageQueue();
  EXPECT_FALSE(finished_.has_value()) << "nobody is told after the shutdown";
}

}  // namespace
}  // namespace morvanta
