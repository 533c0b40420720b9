// The update check against a local server (tests/update/update_server.py),
// with the question replaced by a recorder: which requests are made, and
// which replies offer an update.

#include <gtest/gtest.h>

#include <optional>

#include "app/AppFolders.h"
#include "app/ApplicationSettings.h"
#include "app/update/UpdateChecker.h"
#include "support/JuceAssertionGuard.h"
#include "support/MessagePump.h"
#include "support/TempFolder.h"
#include "update/UpdateServer.h"
#include "update/UpdateTestKit.h"

namespace morvanta {
namespace {

using test::TempFolder;
using test::UpdateServer;

juce::StringArray linesOf(const juce::String& text) {
  juce::StringArray lines;
  lines.addLines(text);
  lines.removeEmptyStrings();
  return lines;
}

class UpdateCheckerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.started());
    const auto payload = test::patternBytes(3000, 1);
    server_.put("u.bin", payload);
    server_.put("offer.json", offerFor(server_.url("/file/u.bin"), payload));
  }

  static juce::String offerFor(const juce::String& link, const juce::MemoryBlock& payload) {
    return R"({"version":"1.0.2","downloadLinks":[")" + link + R"("],"sha256":")" + test::sha256Of(payload) +
           R"(","size":)" + juce::String(static_cast<int>(payload.getSize())) + "}";
  }

  UpdateCheckOptions options(int timeoutMs = 1000) {
    UpdateCheckOptions o;
    o.startDelayMs = 1;
    o.timeoutMs = timeoutMs;
    o.allowLoopbackHttp = true;
    o.openRequest = requests_.function();
    o.downloadsFolder = temp_ / "downloads";
    return o;
  }

  void configure(bool check, const juce::String& url) {
    settings_.setCheckUpdates(check);
    settings_.getGeneralSection().setProperty("updateUrl", url, nullptr);
  }

  struct Outcome {
    bool started = false;
    std::optional<UpdateOffer> offer;
    juce::StringArray errors;
  };

  // Runs one check of `url` and waits until its reply has been handled.
  // `beforeReply` runs right after the start, before the message thread
  // hears anything.
  Outcome check(const juce::String& url, int timeoutMs = 1000, std::function<void()> beforeReply = {}) {
    configure(true, url);
    Outcome outcome;
    testing::internal::CaptureStderr();
    {
      UpdateChecker checker(
          settings_, [] { return nullptr; }, options(timeoutMs));
      checker.onUpdateAvailable = [&](const UpdateOffer& offer) { outcome.offer = offer; };
      outcome.started = checker.start();
      if (beforeReply) beforeReply();
      if (outcome.started) {
        EXPECT_TRUE(test::pumpUntil([&] { return checker.state()->replyReceived.load(); }));
      }
      test::drainMessageQueue();
    }
    outcome.errors = linesOf(testing::internal::GetCapturedStderr());
    return outcome;
  }

  const test::JuceAssertionGuard noAssertions_;
  TempFolder temp_;
  ApplicationSettings settings_{temp_ / "settings.xml", getTranslationsFolder()};
  UpdateServer server_;
  test::CountingRequests requests_;
};

TEST_F(UpdateCheckerTest, NothingIsSentUnlessTheCheckIsOnAndTheAddressPasses) {
  const struct {
    bool check;
    juce::String url;
    int errorLines;
  } cases[] = {
      {false, server_.url("/status-none"), 0},
      {true, "", 0},
      {true, "http://example.org/check", 1},
      {true, "file:///etc/passwd", 1},
      {true, "https://user:secret@example.org/check", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    configure(c.check, c.url);
    testing::internal::CaptureStderr();
    UpdateChecker checker(
        settings_, [] { return nullptr; }, options());
    EXPECT_FALSE(checker.start());
    // Long enough for a scheduled check to have gone out.
    test::pumpUntil([] { return false; }, 300);
    const auto errors = linesOf(testing::internal::GetCapturedStderr());
    EXPECT_EQ(errors.size(), c.errorLines) << errors.joinIntoString("\n");
    if (c.errorLines > 0) {
      EXPECT_TRUE(errors[0].startsWith("Update check: \"updateUrl\" is ignored")) << errors[0];
      EXPECT_FALSE(errors[0].contains("secret")) << "the address is not printed";
    }
  }
  EXPECT_EQ(requests_.count(), 0);
  EXPECT_TRUE(server_.requests().isEmpty());
  EXPECT_EQ(settings_.getUpdateUrl(), "https://user:secret@example.org/check") << "kept as written";
}

TEST_F(UpdateCheckerTest, OneCheckIsOneGetOnABackgroundThreadAfterTheStartDelay) {
  configure(true, server_.url("/status-none"));
  auto o = options();
  o.startDelayMs = UpdateCheckOptions{}.startDelayMs;
  UpdateChecker checker(
      settings_, [] { return nullptr; }, o);
  const double started = juce::Time::getMillisecondCounterHiRes();
  ASSERT_TRUE(checker.start());
  EXPECT_FALSE(checker.start()) << "once per run";
  ASSERT_TRUE(test::pumpUntil([&] { return checker.state()->replyReceived.load(); }));
  EXPECT_EQ(requests_.count(), 1);
  EXPECT_FALSE(requests_.anyOnMessageThread());
  EXPECT_GE(requests_.firstCallMs() - started, 1990.0) << "two seconds after the start";
  EXPECT_EQ(requests_.urls()[0], server_.url("/status-none?version=1.0.1&platform=linux-x86_64"));
  EXPECT_EQ(server_.requests(), juce::StringArray("GET /status-none?version=1.0.1&platform=linux-x86_64 HTTP/1.1"));
}

TEST_F(UpdateCheckerTest, OnlyAFullOfferOnTheSameHostPromptsAndEveryRefusalSaysWhy) {
  const auto payload = test::patternBytes(3000, 1);
  server_.put("elsewhere.json", offerFor("https://elsewhere.example/u.bin", payload));
  server_.put("file-link.json", offerFor("file:///etc/passwd", payload));
  server_.put("ftp-link.json", offerFor("ftp://127.0.0.1/u.bin", payload));
  server_.put("no-links.json", R"({"version":"1.0.2","downloadLinks":[]})");
  server_.put("open.json", "{");
  server_.put("binary.bin", test::patternBytes(500, 2));
  server_.put("brackets.json", juce::String::repeatedString("[", 1 << 20));
  server_.put("big.json", "{\"pad\":\"" + juce::String::repeatedString("x", 1 << 20) + "\"}");
  server_.put("to-passwd", "file:///etc/passwd");
  server_.put("to-http", server_.url("/file/offer.json"));

  const struct {
    juce::String path;
    bool prompt;
    const char* says;  // what the one line says ("" = no line)
  } cases[] = {
      {"/status-none", false, ""},
      {"/file/offer.json", true, ""},
      {"/file/no-links.json", false, "no download links"},
      {"/file/elsewhere.json", false, "another host"},
      {"/file/file-link.json", false, "the download link is refused"},
      {"/file/ftp-link.json", false, "the download link is refused"},
      {"/file/open.json", false, "cut off"},
      {"/file/binary.bin", false, "not text"},
      {"/file/brackets.json", false, "larger than 64 KiB"},
      {"/file/big.json", false, "larger than 64 KiB"},
      {"/status/404", false, "HTTP 404"},
      {"/status/500", false, "HTTP 500"},
      {"/redirect/to-passwd", false, "HTTP 302"},
      {"/redirect/to-http", false, "HTTP 302"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const int before = server_.requests().size();
    const auto outcome = check(server_.url(c.path));
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.offer.has_value(), c.prompt);
    if (juce::String(c.says).isEmpty()) {
      EXPECT_TRUE(outcome.errors.isEmpty()) << outcome.errors.joinIntoString("\n");
    } else {
      ASSERT_EQ(outcome.errors.size(), 1) << outcome.errors.joinIntoString("\n");
      EXPECT_TRUE(outcome.errors[0].startsWith("Update check: no update: ")) << outcome.errors[0];
      EXPECT_TRUE(outcome.errors[0].contains(c.says)) << outcome.errors[0];
    }
    EXPECT_EQ(server_.requests().size(), before + 1) << "one request, no redirect followed";
  }
  const auto offered = check(server_.url("/file/offer.json"));
  ASSERT_TRUE(offered.offer.has_value());
  EXPECT_EQ(offered.offer->version, "1.0.2");
  EXPECT_EQ(offered.offer->downloadLink, server_.url("/file/u.bin"));
  EXPECT_EQ(offered.offer->size, 3000);
}

TEST_F(UpdateCheckerTest, TurningTheCheckOffBeforeTheReplyArrivesShowsNothing) {
  const auto outcome = check(server_.url("/file/offer.json"), 1000, [this] { settings_.setCheckUpdates(false); });
  EXPECT_FALSE(outcome.offer.has_value());
  EXPECT_EQ(server_.requests().size(), 1) << "the request was already scheduled";
}

TEST_F(UpdateCheckerTest, ASilentServerTimesOutWhileTheMessageThreadGoesOn) {
  int ticks = 0;
  struct Ticker : juce::Timer {
    explicit Ticker(int& count) : count_(count) { startTimer(50); }
    ~Ticker() override { stopTimer(); }
    void timerCallback() override { ++count_; }
    int& count_;
  } ticker(ticks);
  const auto outcome = check(server_.url("/stall/0/offer.json"), 1000);
  EXPECT_FALSE(outcome.offer.has_value());
  ASSERT_EQ(outcome.errors.size(), 1);
  EXPECT_TRUE(outcome.errors[0].contains("broke off")) << outcome.errors[0];
  EXPECT_GT(ticks, 5) << "a message-thread timer kept ticking during the wait";
}

TEST_F(UpdateCheckerTest, NoServerAndAnUntrustedCertificateMeanNoUpdate) {
  const auto closed = check("http://127.0.0.1:" + juce::String(test::closedPort()) + "/check");
  EXPECT_FALSE(closed.offer.has_value());
  ASSERT_EQ(closed.errors.size(), 1);
  EXPECT_TRUE(closed.errors[0].contains("could not be reached")) << closed.errors[0];

  UpdateServer tls(UpdateServer::Transport::httpsSelfSigned);
  ASSERT_TRUE(tls.started());
  tls.put("offer.json", R"({"version":"1.0.2"})");
  const auto untrusted = check(tls.url("/file/offer.json", true));
  EXPECT_FALSE(untrusted.offer.has_value());
  ASSERT_EQ(untrusted.errors.size(), 1);
  EXPECT_TRUE(untrusted.errors[0].contains("could not be reached")) << untrusted.errors[0];
}

TEST_F(UpdateCheckerTest, ShuttingDownCancelsAWaitingRequest) {
  configure(true, server_.url("/stall/0/offer.json"));
  UpdateChecker checker(
      settings_, [] { return nullptr; }, options(60000));
  checker.onUpdateAvailable = [](const UpdateOffer&) { ADD_FAILURE() << "no offer"; };
  ASSERT_TRUE(checker.start());
  ASSERT_TRUE(test::pumpUntil([&] { return server_.requests().size() == 1; }));
  const double before = juce::Time::getMillisecondCounterHiRes();
  checker.shutdown();
  std::cout << "shut down in " << juce::Time::getMillisecondCounterHiRes() - before << " ms\n";
  // Had it waited for the 60 s time-out, the reply would count as received.
  EXPECT_FALSE(checker.state()->replyReceived.load());
  test::drainMessageQueue();
}

}  // namespace
}  // namespace morvanta
