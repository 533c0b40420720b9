#pragma once

namespace morvanta::test {

// Replaces Xlib's default error handler, which ends the process, by one that
// ignores the error, as JUCE does for applications (but not for tests).
void tolerateXErrors();

}  // namespace morvanta::test
