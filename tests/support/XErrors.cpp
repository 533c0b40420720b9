#include "support/XErrors.h"

// Kept apart: Xlib's macros clash with C++ code that includes it.
#include <X11/Xlib.h>

namespace morvanta::test {

void tolerateXErrors() {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

}  // namespace morvanta::test
