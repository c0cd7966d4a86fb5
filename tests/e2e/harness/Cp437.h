// Code page 437 as the caller's and the sysop's terminals draw it: every byte
// has a glyph (the control range too, as PC screens show it), so screens can
// be compared cell by cell as Unicode text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn::e2e {

char32_t Cp437Glyph(unsigned char byte);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// Each byte as its glyph, in UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace vorn::e2e
