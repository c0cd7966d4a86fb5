// Small text services of the PC door kit: a byte by position, ASCII case
// changes, the number reader used for port, emulation and minutes texts, and
// the number and name texts the drop-file reader and the screens build.
#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace vorn {

// The byte at a 1-based position (0..255), or -1 at position 0 or past the end.
int16_t CharAt(TextView text, int16_t position);

// Case changes touch the ASCII letters only: code-page letters and every
// other byte stay as they are.
constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
Text AsciiUpperCased(TextView text);

// Leading blanks skipped; "&H" then hex digits, or an optional "-" then a
// decimal run; accumulated in 32 bits with wrap-around; no digits give 0.
int32_t ParseNumber(TextView text);

// The same number read for a count that must not wrap (the minutes of a
// call): a value past 32 bits gives the nearest end of the range instead.
int32_t ParseNumberSaturated(TextView text);

// A wide result held within 32 bits: past either end gives that end.
int32_t SaturatedInt32(int64_t value);

// A 16-bit number in decimal, a minus sign for negatives, no blanks.
Text NumText(int16_t n);

// Lower case, then upper case at the start and after ' - . and blank
// (ASCII letters only).
Text ProperName(TextView text);

}  // namespace vorn
