#include "app/update/DownloadThread.h"

#include <fcntl.h>
#include <juce_cryptography/juce_cryptography.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/AtomicFile.h"

namespace morvanta {
namespace {

constexpr int pieceBytes = 16 * 1024;

// The part file, deleted unless it was renamed.
class PartFile {
 public:
  explicit PartFile(juce::File file) : file_(std::move(file)) {}
  ~PartFile() {
    close();
    if (!kept_) ::unlink(path());
  }
  const char* path() const { return file_.getFullPathName().toRawUTF8(); }
  bool create() {
    fd_ = ::open(path(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd_ >= 0;
  }
  bool write(const void* data, std::size_t size) { return writeAllToDescriptor(fd_, data, size); }
  bool finish() {
    const bool synced = ::fsync(fd_) == 0;
    return close() && synced;
  }
  bool renameTo(const juce::File& target) {
    kept_ = ::rename(path(), target.getFullPathName().toRawUTF8()) == 0;
    return kept_;
  }

 private:
  bool close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

  const juce::File file_;
  int fd_ = -1;
  bool kept_ = false;
};

// Makes the folder (0700) unless it exists; false when it is no folder.
bool makeFolder(const juce::File& folder) {
  if (folder.isDirectory()) return true;
  if (folder.exists()) return false;
  if (!makeFolder(folder.getParentDirectory())) return false;
  return ::mkdir(folder.getFullPathName().toRawUTF8(), 0700) == 0 || folder.isDirectory();
}

}  // namespace

juce::String describeDownloadResult(const DownloadResult& result) {
  juce::String reason;
  switch (result.outcome) {
    case DownloadOutcome::ok:
      return TRANS("The update was downloaded to: _").replace("_", result.file.getFullPathName());
    case DownloadOutcome::cancelled:
      return {};
    case DownloadOutcome::httpError:
      reason = TRANS("the server answered HTTP _.").replace("_", juce::String(result.httpStatus));
      break;
    case DownloadOutcome::tooLarge:
      reason = TRANS("the file is larger than announced.");
      break;
    case DownloadOutcome::incomplete:
      reason = TRANS("the connection closed before the whole file arrived.");
      break;
    case DownloadOutcome::hashMismatch:
      reason = TRANS("the file does not match its checksum.");
      break;
    case DownloadOutcome::timedOut:
      reason = TRANS("the server stopped sending data.");
      break;
    case DownloadOutcome::ioError:
      reason =
          TRANS("the file could not be written in _.").replace("_", result.file.getParentDirectory().getFullPathName());
      break;
    case DownloadOutcome::networkError:
      reason = TRANS("the server could not be reached.");
      break;
  }
  return TRANS("The update could not be downloaded: _").replace("_", reason);
}

DownloadThread::DownloadThread(DownloadRequest request, Completion onComplete, OpenRequest openRequest)
    : juce::Thread("Update Download"),
      request_(std::move(request)),
      openRequest_(std::move(openRequest)),
      onComplete_(std::make_shared<Completion>(std::move(onComplete))) {}

DownloadThread::~DownloadThread() { cancelAndWait(); }

void DownloadThread::cancel() {
  signalThreadShouldExit();
  slot_.cancel();
}

void DownloadThread::cancelAndWait() {
  cancel();
  waitForThreadToExit(-1);
}

void DownloadThread::run() {
  const auto result = download();
  // The function is shared with the message, so a thread destroyed before the
  // message arrives leaves nothing dangling; the message is dropped then.
  std::weak_ptr<Completion> completion = onComplete_;
  juce::MessageManager::callAsync([completion, result] {
    if (auto done = completion.lock(); done != nullptr && *done) (*done)(result);
  });
}

DownloadResult DownloadThread::download() {
  const auto target = request_.folder.getChildFile(request_.fileName);
  auto fail = [&](DownloadOutcome outcome, int status = 0) { return DownloadResult{outcome, status, target}; };

  if (!makeFolder(request_.folder)) return fail(DownloadOutcome::ioError);
  const auto partPath = target.getSiblingFile(request_.fileName + ".part");
  if (::unlink(partPath.getFullPathName().toRawUTF8()) != 0 && errno != ENOENT) return fail(DownloadOutcome::ioError);
  if (threadShouldExit()) return fail(DownloadOutcome::cancelled);

  auto request = openRequest_(request_.url, request_.timeoutMs);
  if (request == nullptr) return fail(DownloadOutcome::networkError);
  if (!slot_.enter(*request)) return fail(DownloadOutcome::cancelled);
  struct Leave {
    RequestSlot& slot;
    ~Leave() { slot.leave(); }
  } leave{slot_};

  // The request's reads block until a whole piece has arrived or the transfer
  // has ended, so the transfer ended in the call that came back short; it
  // ended by the time-out when that call waited for at least half of it (a
  // cut connection ends the call at once).
  bool stalled = false;
  auto timed = [&](auto&& call) {
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto answer = call();
    return std::make_pair(answer, juce::Time::getMillisecondCounterHiRes() - start >= request_.timeoutMs / 2.0);
  };

  const auto [connected, slowConnect] = timed([&] { return request->connect(nullptr); });
  if (slot_.isCancelled()) return fail(DownloadOutcome::cancelled);
  const int status = connected ? request->getStatusCode() : 0;
  if (status <= 0) return fail(slowConnect ? DownloadOutcome::timedOut : DownloadOutcome::networkError);
  if (status != 200) return fail(DownloadOutcome::httpError, status);
  if (request->getTotalLength() > request_.size) return fail(DownloadOutcome::tooLarge);
  stalled = slowConnect && request->isError();

  PartFile part(partPath);
  if (!part.create()) return fail(DownloadOutcome::ioError);
  juce::HeapBlock<char> buffer(pieceBytes);
  juce::int64 received = 0;
  while (received <= request_.size) {
    const auto wanted = static_cast<int>(std::min<juce::int64>(pieceBytes, request_.size + 1 - received));
    const auto [got, slowRead] = timed([&] { return request->read(buffer.get(), wanted); });
    if (slot_.isCancelled()) return fail(DownloadOutcome::cancelled);
    if (got < wanted) stalled = stalled || slowRead;
    if (got <= 0) break;
    received += got;
    if (received > request_.size) return fail(DownloadOutcome::tooLarge);
    if (!part.write(buffer.get(), static_cast<std::size_t>(got))) return fail(DownloadOutcome::ioError);
    progress_.store(static_cast<double>(received) / static_cast<double>(request_.size), std::memory_order_relaxed);
  }
  if (received < request_.size || request->isError())
    return fail(request->isError() && stalled ? DownloadOutcome::timedOut : DownloadOutcome::incomplete);
  if (!part.finish()) return fail(DownloadOutcome::ioError);

  const auto hash = juce::SHA256(partPath).toHexString();
  if (hash != request_.sha256.toLowerCase()) return fail(DownloadOutcome::hashMismatch);
  if (!part.renameTo(target)) return fail(DownloadOutcome::ioError);
  syncFolder(request_.folder);
  return {DownloadOutcome::ok, status, target};
}

}  // namespace morvanta
