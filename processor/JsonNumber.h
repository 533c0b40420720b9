#pragma once

// Numbers for juce::JSON's writer with at most 15 decimals.
//
// JUCE 7 ignores the writer's decimal-places argument for doubles: a value
// between 1e-5 and 1 comes out with 16 to 20 decimals (a float widened to
// double, such as 0.1f, as 0.1000000014901161). Other magnitudes already come
// out with at most 15 (fixed notation up to 1e6, 15 significant digits in
// scientific notation beyond). Worse, JUCE's reader keeps only 18 digits
// after the point, so such a value does not even read back as itself. For
// values of that one range jsonNumber answers a double within 4.1e-14 of the
// value (a multiple of 1e-15) that the writer prints with at most 15
// decimals and that reads back as itself: a float stored this way reads back
// as the same float, and a written document is a fixed point.

#include <juce_core/juce_core.h>

namespace morvanta {

juce::var jsonNumber(double value);

}  // namespace morvanta
