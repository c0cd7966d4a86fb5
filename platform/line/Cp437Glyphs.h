// platform/line/: the caller's line's layers under the serial kit (telnet,
// UTF-8) and the CP437 glyphs; pure, no I/O.
//
// Code page 437 as a Unicode terminal shows it: every byte, the control range
// included, is the glyph a PC text screen draws for it. The one table of it:
// the sysop's console, a UTF-8 caller's line and the test terminals all draw
// and read CP437 through here.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Text.h"

namespace vorn {

char32_t Cp437Glyph(uint8_t character);

// One code point (below 0x110000) as UTF-8, appended to out.
void AppendUtf8(char32_t codePoint, Text& out);

// The UTF-8 bytes of the glyph for one CP437 byte, appended to out.
void AppendGlyphUtf8(uint8_t character, Text& out);

// The same for a byte of 128 or more, written at `to` (room for three bytes,
// of which the glyph takes two or three); gives the end of what it wrote.
char* PutHighGlyphUtf8(uint8_t character, char* to);

// The CP437 byte whose glyph this is, the control range included: for
// reading a drawn screen back, never for keys (TypedCp437 is for those).
std::optional<uint8_t> Cp437OfGlyph(char32_t glyph);

// The CP437 byte a typed character stands for: below 128 the character
// itself, so control keys pass as they are; above, the byte of 128 and up
// whose glyph it is, or for a Latin letter with diacritics CP437 lacks its
// base letter (ň is n). The glyphs of the control range (♪ is 13, ⌂ is
// 127) have none, nor has any other character: a character typed or pasted
// is never a control key, nor a letter it is not.
std::optional<uint8_t> TypedCp437(char32_t codePoint);

}  // namespace vorn
