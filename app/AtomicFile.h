#pragma once

// Writing a user file so that it is either replaced whole or left as it was.
//
// The bytes go to a new temporary file in the target's folder (so the rename
// cannot cross file systems); every write is checked, the file is flushed to
// the disk (fsync) and closed, and only then renamed over the target, after
// which the folder is synced too. On any failure the temporary file is
// deleted, the target keeps its old bytes, one line naming the file and the
// cause goes to standard error, and the Result says what failed. The new file
// takes the old one's permission bits, or 0666 less the umask for a new file.

#include <juce_core/juce_core.h>

#include <cstddef>

namespace morvanta {

juce::Result writeFileAtomically(const juce::File& target, const void* data, std::size_t size);
juce::Result writeFileAtomically(const juce::File& target, const juce::MemoryBlock& bytes);

// Writes all `size` bytes to the open file `fd`, going on after
// interruptions; false (with errno set) when a write fails.
bool writeAllToDescriptor(int fd, const void* data, std::size_t size);

// Flushes a folder's entries to the disk, so that a rename inside it is
// durable; a failure is ignored (the rename itself has happened).
void syncFolder(const juce::File& folder);

// A seam for tests that make the last steps fail: the calls used to sync the
// temporary file and to rename it over the target. They follow the POSIX
// convention (0 on success, -1 with errno set).
struct AtomicWriteCalls {
  int (*syncFile)(int fd);
  int (*renameFile)(const char* from, const char* to);
};

// The calls in use (fsync and rename unless a test replaced them).
AtomicWriteCalls& atomicWriteCalls();

}  // namespace morvanta
