/*
 * Copies a range between two vectors, clipping it to both and reporting whether it arrived whole.
 */
#include "engine/modules/FrameCopy.h"

#include <algorithm>

namespace morvanta {

bool copyFrameValues(VectorTensor& dst, int dstOffset, const VectorTensor& src, int srcOffset, int count) {
  // An empty range counts as copied, a negative count does not.
  if (count <= 0) return count == 0;
  // With dst size 5, dstOffset 3 and count 4, only elements 3 and 4 are written and the answer is
  // false.
  const long long dstEnd = std::min<long long>(static_cast<long long>(dstOffset) + count, dst.size());
  const long long srcAvailable = srcOffset >= 0 ? std::max<long long>(0, src.size() - srcOffset) : 0;
  const int first = std::max(dstOffset, 0);
  bool complete = dstOffset >= 0 && dstEnd == static_cast<long long>(dstOffset) + count;
  for (long long d = first; d < dstEnd; ++d) {
    // A negative dstOffset skips leading source values instead of shifting them.
    const long long k = d - dstOffset;
    if (k < srcAvailable) {
      dst.set(static_cast<int>(d), src.get(static_cast<int>(srcOffset + k)));
    } else {
      dst.set(static_cast<int>(d), 0.0f);
      complete = false;
    }
  }
  return complete && srcAvailable >= count;
}

bool copyWholeFrame(VectorTensor& dst, const VectorTensor& src) {
  copyFrameValues(dst, 0, src, 0, dst.size());
  // A longer source fills dst completely, yet the answer is still false.
  return dst.size() == src.size();
}

}  // namespace morvanta
