#pragma once

// Programming errors in the engine (an index out of range, a negative size)
// end the process with a message instead of running into undefined
// behaviour. They are never used for bad input from files: that is reported
// by returning null or false.

namespace morvanta {

[[noreturn]] void engineFatal(const char* file, int line, const char* condition, const char* message);

}  // namespace morvanta

#define ENGINE_CHECK(condition, message)                                  \
  do {                                                                    \
    if (!(condition)) [[unlikely]]                                        \
      ::morvanta::engineFatal(__FILE__, __LINE__, #condition, (message)); \
  } while (false)
