/*
 * Gives the interface its virtual destructor, for deletion through base pointers.
 */
#include "runtime/RateConverter.h"

namespace morvanta {

RateConverter::~RateConverter() = default;

}  // namespace morvanta
