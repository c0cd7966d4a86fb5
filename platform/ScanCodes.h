// PC keyboard scan codes, named once: a key whose character code is 0 (an
// Alt combination, a cursor or function key) reads as minus its scan code
// (ReadBiosKey). The hot keys, the console key parser and the tests share them.
#pragma once

#include <cstdint>

namespace vorn::scan {

// Alt with a letter: the letter key's code. The rows of the letter keys
// start at Q, A and Z.
inline constexpr int16_t kAltQ = 0x10, kAltA = 0x1E, kAltZ = 0x2C;
inline constexpr int16_t kAltR = 0x13, kAltX = 0x2D, kAltH = 0x23, kAltJ = 0x24, kAltC = 0x2E;
// Alt with the digit row: 1 to 9 from 0x78, then 0, minus and equals.
inline constexpr int16_t kAlt1 = 0x78, kAlt0 = 0x81, kAltMinus = 0x82, kAltEquals = 0x83;

inline constexpr int16_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                         kPgDn = 81, kIns = 82, kDel = 83, kF1 = 59, kF6 = 64, kF11 = 133, kF12 = 134,
                         kShiftTab = 15;

}  // namespace vorn::scan
