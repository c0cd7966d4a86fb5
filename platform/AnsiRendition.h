// The colour rule of ESC [ ... m on a PC text attribute, as a BBS terminal
// keeps it: bright and blink are bits, 7 swaps foreground and background.
// The local screen and the line's VT translation both follow it.
#pragma once

#include <cstdint>

namespace vorn {

inline constexpr int kAnsiDefaultAttribute = 7;  // light grey on black
// ANSI colour n is PC colour kPcColourOfAnsi[n], and the other way round too.
inline constexpr uint8_t kPcColourOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The attribute after one rendition parameter; any other value leaves it.
constexpr int ApplyAnsiRendition(int attribute, int value) {
  constexpr int kBright = 0x08;
  constexpr int kBlink = 0x80;
  constexpr int kForeground = 0x07;
  constexpr int kBackground = 0x70;
  if (value == 0) return kAnsiDefaultAttribute;
  if (value == 1) return attribute | kBright;
  if (value == 5) return attribute | kBlink;
  if (value == 7) {
    return (attribute & (kBright | kBlink)) | ((attribute & kForeground) << 4) | ((attribute & kBackground) >> 4);
  }
  if (value >= 30 && value <= 37) return (attribute & ~kForeground) | kPcColourOfAnsi[value - 30];
  if (value >= 40 && value <= 47) return (attribute & ~kBackground) | (kPcColourOfAnsi[value - 40] << 4);
  return attribute;
}

}  // namespace vorn
