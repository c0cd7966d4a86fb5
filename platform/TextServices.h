// Small text services of the PC door kit: a byte by position and the number
// reader used for port, emulation and minutes texts.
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

}  // namespace vorn
