/*
 * Writes the message, condition and place to stderr, flushes, then aborts, so control never
 * returns.
 */
#include "engine/tensor/EngineCheck.h"

#include <cstdio>
#include <cstdlib>

namespace morvanta {

void engineFatal(const char* file, int line, const char* condition, const char* message) {
  std::fprintf(stderr, "engine: fatal: %s (%s) at %s:%d\n", message, condition, file, line);
  std::fflush(stderr);
  std::abort();
}

}  // namespace morvanta
