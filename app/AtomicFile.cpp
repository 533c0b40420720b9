/*
 * Replaces a file in such a way that its name refers to either the old content or the complete new
 * content. The bytes go to a temporary file in the same folder, are flushed to disk, and then take
 * over the target name by a rename. If a step fails before that, the temporary file is removed and
 * the old file stays as it was. The sync and rename calls go through a replaceable table shared by
 * the whole process.
 */
#include "app/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <random>
#include <system_error>

namespace morvanta {
namespace {

juce::String errorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Prints the warning as well as returning it, so callers need not report the failure again.
juce::Result failure(const juce::File& target, const juce::String& what) {
  auto message = "could not write " + target.getFullPathName() + ": " + what;
  std::cerr << "WARNING: " << message << std::endl;
  return juce::Result::fail(message);
}

// Creates a temporary file beside `target` that did not exist before.
int createTemporaryFile(const juce::File& target, mode_t mode, juce::String& path) {
  // One generator per thread, so concurrent writers share no generator state and need no lock.
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto suffix = juce::String::toHexString(static_cast<juce::int64>(random()));
    // The temporary file must be in the target's folder because rename cannot move a file between
    // file systems.
    path = target.getParentDirectory().getChildFile("." + target.getFileName() + ".tmp-" + suffix).getFullPathName();
    // O_EXCL makes the open fail with EEXIST if the name is taken, so no existing file is opened
    // or cut short. Only that error leads to another random suffix.
    const int fd = ::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool writeAllToDescriptor(int fd, const void* bytes, std::size_t size) {
  const auto* data = static_cast<const char*>(bytes);
  while (size > 0) {
    // write may accept only part of the data: if it takes 4 of 10 bytes, the pointer moves on by 4
    // and the loop continues with the other 6.
    const auto written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      // A result of zero sets no errno, so one is supplied here; the caller builds its message
      // from it.
      errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void syncFolder(const juce::File& folder) {
  // Makes the rename itself durable; the file is already replaced, so a
  // failure here is not a failure of the write.
  const int fd = ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Returns a reference to the one table, so replacing an entry affects every later write in the
// process.
AtomicWriteCalls& atomicWriteCalls() {
  static AtomicWriteCalls calls{::fsync, ::rename};
  return calls;
}

juce::Result writeFileAtomically(const juce::File& target, const void* data, std::size_t size) {
  if (target == juce::File()) return failure(target, "no file name");
  if (target.isDirectory()) return failure(target, "it is a folder");
  if (!target.getParentDirectory().isDirectory()) return failure(target, "its folder does not exist");

  // A new file gets these permissions less the process's umask; an existing regular file passes
  // its own on to its replacement.
  mode_t mode = 0666;
  bool keepMode = false;
  struct stat existing {};
  if (::stat(target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
    keepMode = true;
  }

  juce::String temporaryPath;
  const int fd = createTemporaryFile(target, mode, temporaryPath);
  if (fd < 0) return failure(target, "cannot create a temporary file: " + errorText(errno));

  // The error code comes in as an argument, read before close and unlink can overwrite errno.
  auto abandon = [&](const juce::String& step, int error) {
    ::close(fd);
    ::unlink(temporaryPath.toRawUTF8());
    return failure(target, step + ": " + errorText(error));
  };

  // open applies the umask, so an old mode of 0660 under umask 022 would come out as 0640; fchmod
  // restores the full 0660.
  if (keepMode && ::fchmod(fd, mode) != 0) return abandon("cannot set its permissions", errno);
  if (!writeAllToDescriptor(fd, data, size)) return abandon("writing failed", errno);
  // The data must be on disk before the rename, or a crash could leave the target name pointing to
  // incomplete content.
  if (atomicWriteCalls().syncFile(fd) != 0) return abandon("flushing to disk failed", errno);
  if (::close(fd) != 0) {
    // abandon is not used here because it would close the descriptor a second time, and by then
    // its number could belong to another file.
    const int error = errno;
    ::unlink(temporaryPath.toRawUTF8());
    return failure(target, "closing failed: " + errorText(error));
  }
  if (atomicWriteCalls().renameFile(temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0) {
    const int error = errno;
    ::unlink(temporaryPath.toRawUTF8());
    return failure(target, "replacing the file failed: " + errorText(error));
  }
  syncFolder(target.getParentDirectory());
  return juce::Result::ok();
}

juce::Result writeFileAtomically(const juce::File& target, const juce::MemoryBlock& bytes) {
  return writeFileAtomically(target, bytes.getData(), bytes.getSize());
}

}  // namespace morvanta
