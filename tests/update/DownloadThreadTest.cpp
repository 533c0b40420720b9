// The download thread against a local server: what each answer ends as, and
// what is left in the downloads folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "app/update/DownloadThread.h"
#include "support/JuceAssertionGuard.h"
#include "support/MessagePump.h"
#include "support/TempFolder.h"
#include "update/UpdateServer.h"
#include "update/UpdateTestKit.h"

namespace morvanta {
namespace {

using test::TempFolder;
using test::UpdateServer;

constexpr std::size_t payloadSize = 100000;

class DownloadThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.started());
    server_.put("u.bin", payload_);
    server_.put("big.bin", test::patternBytes(payloadSize + 5000, 3));
    server_.put("wrong.bin", test::patternBytes(payloadSize, 4));
  }

  DownloadRequest request(const juce::String& path, int timeoutMs = 5000) {
    return {juce::URL(server_.url(path)), downloads(), "Morvanta-update.bin", static_cast<juce::int64>(payloadSize),
            test::sha256Of(payload_),     timeoutMs};
  }

  // Runs a download to its end; `whileRunning` runs on the message thread
  // once the server has seen the request.
  DownloadResult run(DownloadRequest r, std::function<void(DownloadThread&)> whileRunning = {}) {
    std::optional<DownloadResult> result;
    const int before = server_.requests().size();
    DownloadThread thread(std::move(r), [&](const DownloadResult& done) { result = done; });
    thread.startThread();
    if (whileRunning) {
      EXPECT_TRUE(test::pumpUntil([&] { return server_.requests().size() > before; }));
      whileRunning(thread);
    }
    EXPECT_TRUE(test::pumpUntil([&] { return result.has_value(); }));
    return result.value_or(DownloadResult{});
  }

  juce::File downloads() const { return temp_ / "data/downloads"; }
  juce::StringArray left() const { return temp_.entries("data/downloads"); }

  const test::JuceAssertionGuard noAssertions_;
  const test::CountingLaunches launches_;
  TempFolder temp_;
  UpdateServer server_;
  const juce::MemoryBlock payload_ = test::patternBytes(payloadSize, 1);
};

TEST_F(DownloadThreadTest, TheAnnouncedBytesBecomeTheFileAndNothingRunsIt) {
  // A stale part file from an earlier run goes first.
  temp_.write("data/downloads/Morvanta-update.bin.part", "stale");
  const auto result = run(request("/file/u.bin"));
  ASSERT_EQ(result.outcome, DownloadOutcome::ok);
  EXPECT_EQ(result.file, downloads().getChildFile("Morvanta-update.bin"));
  EXPECT_EQ(left(), juce::StringArray("Morvanta-update.bin"));
  juce::MemoryBlock bytes;
  ASSERT_TRUE(result.file.loadFileAsData(bytes));
  EXPECT_EQ(bytes, payload_);
  struct stat info {};
  ASSERT_EQ(::stat(result.file.getFullPathName().toRawUTF8(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "private, and not executable";
  EXPECT_EQ(describeDownloadResult(result), "The update was downloaded to: " + result.file.getFullPathName());
  EXPECT_EQ(test::CountingLaunches::calls(), 0);
}

TEST_F(DownloadThreadTest, EveryOtherAnswerLeavesNothing) {
  const struct {
    const char* what;
    juce::String path;
    DownloadOutcome outcome;
    int timeoutMs;
    bool cancel;
  } cases[] = {
      {"not found", "/status/404", DownloadOutcome::httpError, 5000, false},
      {"a redirect", "/redirect/to-file", DownloadOutcome::httpError, 5000, false},
      {"more bytes than announced, no length", "/nolength/big.bin", DownloadOutcome::tooLarge, 5000, false},
      // The header alone decides: had the body been read, this would stall.
      {"a longer Content-Length", "/stall/16/big.bin", DownloadOutcome::tooLarge, 60000, false},
      {"cut off", "/short/u.bin", DownloadOutcome::incomplete, 5000, false},
      {"other bytes", "/file/wrong.bin", DownloadOutcome::hashMismatch, 5000, false},
      {"stalled, cancelled", "/stall/16/u.bin", DownloadOutcome::cancelled, 60000, true},
      {"stalled", "/stall/16/u.bin", DownloadOutcome::timedOut, 1000, false},
      {"no answer at all", "/stall/0/u.bin", DownloadOutcome::timedOut, 1000, false},
  };
  server_.put("to-file", server_.url("/file/u.bin"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto result = run(request(c.path, c.timeoutMs), [&](DownloadThread& thread) {
      if (c.cancel) thread.cancel();
    });
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_TRUE(left().isEmpty()) << left().joinIntoString(", ");
    EXPECT_TRUE(describeDownloadResult(result).startsWith(c.cancel ? "" : "The update could not be downloaded: "));
  }
  const auto notFound = run(request("/status/404"));
  EXPECT_EQ(notFound.httpStatus, 404);
  EXPECT_EQ(describeDownloadResult(notFound), "The update could not be downloaded: the server answered HTTP 404.");
  EXPECT_EQ(describeDownloadResult({DownloadOutcome::cancelled, 0, {}}), "") << "a cancel is not reported";
  EXPECT_EQ(test::CountingLaunches::calls(), 0);
}

TEST_F(DownloadThreadTest, AFailedDownloadLeavesAnOlderFileAsItWas) {
  const auto older = temp_.write("data/downloads/Morvanta-update.bin", test::patternBytes(777, 9));
  const auto result = run(request("/file/wrong.bin"));
  EXPECT_EQ(result.outcome, DownloadOutcome::hashMismatch);
  EXPECT_EQ(left(), juce::StringArray("Morvanta-update.bin"));
  juce::MemoryBlock bytes;
  ASSERT_TRUE(older.loadFileAsData(bytes));
  EXPECT_EQ(bytes, test::patternBytes(777, 9)) << "byte-identical";
}

TEST_F(DownloadThreadTest, UnwritableFoldersAndAbsentServersAreReported) {
  temp_.write("data/downloads", "a plain file");
  EXPECT_EQ(run(request("/file/u.bin")).outcome, DownloadOutcome::ioError);
  EXPECT_EQ(temp_.entries("data"), juce::StringArray("downloads"));
  EXPECT_TRUE((temp_ / "data/downloads").existsAsFile());

  auto closed = request("/file/u.bin");
  closed.folder = temp_ / "elsewhere";
  closed.url = juce::URL("http://127.0.0.1:" + juce::String(test::closedPort()) + "/u.bin");
  EXPECT_EQ(run(closed).outcome, DownloadOutcome::networkError);
  EXPECT_TRUE(temp_.entries("elsewhere").isEmpty());
  EXPECT_EQ(test::CountingLaunches::calls(), 0);
}

TEST_F(DownloadThreadTest, DestroyingTheThreadCancelsAndJoinsIt) {
  bool completed = false;
  {
    DownloadThread thread(request("/stall/16/u.bin", 60000), [&](const DownloadResult&) { completed = true; });
    thread.startThread();
    ASSERT_TRUE(test::pumpUntil([&] { return server_.requests().size() == 1; }));
  }
  test::drainMessageQueue();
  EXPECT_FALSE(completed) << "nobody is told after the thread is gone";
  EXPECT_TRUE(left().isEmpty()) << left().joinIntoString(", ");
}

}  // namespace
}  // namespace morvanta
