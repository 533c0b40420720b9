/*
 * Exercises replacing a file in one step through writeFileAtomically: a write that succeeds,
 * targets that are refused, and failures of the sync, the rename and the write itself. Sync and
 * rename failures are injected through the table behind atomicWriteCalls(), which outlives a test
 * and so has to be put back. The failing write is produced by a real file size limit in a child
 * process. Failed writes to an existing file are judged by two things: the old bytes are still
 * there, and the folder holds no extra entry.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include "app/AtomicFile.h"
#include "support/TempFolder.h"

namespace morvanta {
namespace {

using test::TempFolder;

// The terminating NUL is not part of the block, so "first" gives 5 bytes.
juce::MemoryBlock bytesOf(const char* text) { return {text, std::strlen(text)}; }

// The result of loading is ignored: a file that cannot be read compares like an empty one.
juce::MemoryBlock contentOf(const juce::File& file) {
  juce::MemoryBlock block;
  file.loadFileAsData(block);
  return block;
}

// Puts the usual calls back after a test replaced them.
struct CallsGuard {
  // A copy, not a reference, taken when the guard is built; the guard must therefore come before
  // the replacement.
  AtomicWriteCalls saved = atomicWriteCalls();
  ~CallsGuard() { atomicWriteCalls() = saved; }
};

TEST(AtomicFileTest, WritesANewFileAndReplacesAnOldOne) {
  TempFolder temp;
  const auto target = temp / "presets/My Voice.json";
  target.getParentDirectory().createDirectory();

  ASSERT_TRUE(writeFileAtomically(target, bytesOf("first")).wasOk());
  EXPECT_EQ(contentOf(target), bytesOf("first"));

  ::chmod(target.getFullPathName().toRawUTF8(), 0640);
  juce::MemoryBlock big(300000);
  // The values wrap at 256: i = 37 gives 259, stored as 3. Shifted or swapped pieces would show in
  // the comparison, which a block of equal bytes would hide.
  for (std::size_t i = 0; i < big.getSize(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(writeFileAtomically(target, big).wasOk());
  EXPECT_EQ(contentOf(target), big);
  struct stat info {};
  ASSERT_EQ(::stat(target.getFullPathName().toRawUTF8(), &info), 0);
  // The mask drops the file type bits that st_mode also carries: 0100640 becomes 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the new file keeps the old one's permissions";

  // A null pointer is valid together with length 0 and empties the file. A missing file would also
  // have size 0, so the folder listing below is what proves that it still exists.
  ASSERT_TRUE(writeFileAtomically(target, nullptr, 0).wasOk());
  EXPECT_EQ(target.getSize(), 0);
  EXPECT_EQ(temp.entries("presets"), juce::StringArray("My Voice.json")) << "no temporary file is left";
}

TEST(AtomicFileTest, RefusesTargetsThatCannotBeFiles) {
  TempFolder temp;
  (temp / "folder").createDirectory();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(writeFileAtomically(temp / "folder", bytesOf("x")).failed());
  EXPECT_TRUE(writeFileAtomically(temp / "missing/file", bytesOf("x")).failed());
  EXPECT_TRUE(writeFileAtomically(juce::File(), bytesOf("x")).failed());
  const auto errors = juce::String(testing::internal::GetCapturedStderr());
  // One line for each of the three refusals; trim() removes the last newline so that it cannot
  // count as a further, empty line.
  EXPECT_EQ(juce::StringArray::fromLines(errors.trim()).size(), 3) << errors;
  EXPECT_TRUE(errors.contains("it is a folder"));
  EXPECT_EQ(temp.entries(), juce::StringArray("folder"));
  EXPECT_EQ(temp.entries("folder").size(), 0);
}

// Has the signature of fsync and fails as a system call does, with -1 and the reason in errno.
int failWithIo(int) {
  errno = EIO;
  return -1;
}
int failWithCrossDevice(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST(AtomicFileTest, AFailedSyncOrRenameKeepsTheOldFile) {
  // Each row breaks one step and leaves the other call real, so the reported text can be tied to
  // that step.
  const struct {
    const char* what;
    AtomicWriteCalls calls;
    const char* reported;
  } cases[] = {
      {"sync fails", {failWithIo, ::rename}, "flushing to disk failed"},
      {"rename fails", {::fsync, failWithCrossDevice}, "replacing the file failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const auto target = temp.write("settings.xml", juce::String("old bytes"));
    // Declared after the folder and therefore destroyed before it: the usual calls are back when
    // the folder is cleaned up, and before the next row starts.
    const CallsGuard guard;
    atomicWriteCalls() = c.calls;

    testing::internal::CaptureStderr();
    const auto result = writeFileAtomically(target, bytesOf("new bytes that never land"));
    const auto errors = juce::String(testing::internal::GetCapturedStderr());

    EXPECT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains(c.reported)) << result.getErrorMessage();
    EXPECT_TRUE(errors.startsWith("WARNING: could not write " + target.getFullPathName())) << errors;
    EXPECT_EQ(juce::StringArray::fromLines(errors.trim()).size(), 1);
    EXPECT_EQ(contentOf(target), bytesOf("old bytes"));
    EXPECT_EQ(temp.entries(), juce::StringArray("settings.xml")) << "the temporary file is gone";
  }
}

// Ends the process with 0 when the write under the file size limit failed.
[[noreturn]] void writeUnderSizeLimit(const juce::File& target, const juce::MemoryBlock& bytes, rlim_t limitBytes) {
  // With the default action the signal would end the process before the write could return its
  // error.
  std::signal(SIGXFSZ, SIG_IGN);
  // Lowers the hard limit as well as the soft one, which an ordinary process cannot raise again;
  // this has to run in a process that is about to end.
  const rlimit limit{limitBytes, limitBytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::exit(writeFileAtomically(target, bytes).failed() ? 0 : 1);
}

TEST(AtomicFileTest, AFullDiskKeepsTheOldFile) {
  // A file size limit makes the write fail part way (the signal it would
  // raise is ignored, so write() reports EFBIG); this works as root too.
  TempFolder temp;
  const auto target = temp.write("settings.xml", juce::String("old bytes"));
  // 65536 bytes against a limit of 4096, so the write cannot complete.
  juce::MemoryBlock big(64 * 1024, true);
  // The statement runs in a child process, so the limit and the ignored signal do not reach the
  // other tests. std::exit does not destroy local objects, so the child leaves the temporary
  // folder for the checks below.
  EXPECT_EXIT(writeUnderSizeLimit(target, big, 4096), testing::ExitedWithCode(0),
              "WARNING: could not write .*settings.xml: writing failed: File too large");
  EXPECT_EQ(contentOf(target), bytesOf("old bytes"));
  EXPECT_EQ(temp.entries(), juce::StringArray("settings.xml"));
}

}  // namespace
}  // namespace morvanta
