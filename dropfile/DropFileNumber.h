// The number at the start of a drop-file line, for CALLINFO's speed code and
// CHAIN.TXT's seconds: blanks skipped, an optional "-", decimal digits and an
// optional fraction after a "."; no digits give 0. Unlike ParseNumber it
// takes a fraction and rounds, and it never wraps.
#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace vorn {

// Rounded to a whole number, a half to the even neighbour (2.5 gives 2, 3.5
// gives 4) so that fractions do not lean either way; a number outside the
// width gives the nearest end of its range (99999 gives 32767).
int16_t RoundedNumber16(TextView line);
int32_t RoundedNumber32(TextView line);

}  // namespace vorn
