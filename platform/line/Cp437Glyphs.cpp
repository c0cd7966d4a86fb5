#include "platform/line/Cp437Glyphs.h"

#include <algorithm>
#include <array>

#include "platform/line/LatinLetters.h"

namespace vorn {
namespace {

// NUL draws as a blank, as on the PC screen; 32..126 are ASCII.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr std::array<char32_t, 128> kHighGlyphs = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

constexpr char32_t kHouseGlyph = U'\u2302';  // byte 127

// The UTF-8 bytes of one code point.
struct Utf8Bytes {
  std::array<char, 4> bytes{};
  size_t size = 0;
};

// The first byte of a longer form carries the length in its top bits, and each later one holds six
// bits under 0x80: U+00E9 gives C3 A9, and U+2588 gives E2 96 88. The bytes past `size` stay zero.
constexpr Utf8Bytes Utf8Of(char32_t cp) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (cp < 0x80) return {{byte(cp)}, 1};
  if (cp < 0x800) return {{byte(0xC0 | (cp >> 6)), byte(0x80 | (cp & 0x3F))}, 2};
  if (cp < 0x10000) return {{byte(0xE0 | (cp >> 12)), byte(0x80 | ((cp >> 6) & 0x3F)), byte(0x80 | (cp & 0x3F))}, 3};
  return {{byte(0xF0 | (cp >> 18)), byte(0x80 | ((cp >> 12) & 0x3F)), byte(0x80 | ((cp >> 6) & 0x3F)),
           byte(0x80 | (cp & 0x3F))},
          4};
}

// The UTF-8 of each glyph from 128 on, all below U+10000, worked out once:
// a UTF-8 caller's screen file is mostly these.
constexpr std::array<Utf8Bytes, 128> kHighGlyphsUtf8 = [] {
  std::array<Utf8Bytes, 128> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = Utf8Of(kHighGlyphs[i]);
  return table;
}();

}  // namespace

char32_t Cp437Glyph(uint8_t character) {
  if (character < 32) return kControlGlyphs[character];
  if (character == 127) return kHouseGlyph;
  if (character < 128) return character;
  return kHighGlyphs[character - 128];
}

void AppendUtf8(char32_t cp, Text& out) {
  const Utf8Bytes utf8 = Utf8Of(cp);
  out.append(utf8.bytes.data(), utf8.size);
}

void AppendGlyphUtf8(uint8_t character, Text& out) { AppendUtf8(Cp437Glyph(character), out); }

char* PutHighGlyphUtf8(uint8_t character, char* to) {
  const Utf8Bytes& glyph = kHighGlyphsUtf8[character - 128];
  // Three bytes are copied whatever the glyph's length, which keeps the copy a fixed size. For a
  // two-byte glyph the third is a zero past the returned end, left for the next write to cover or
  // the caller to cut off, so even the last glyph needs room for three.
  std::copy_n(glyph.bytes.data(), 3, to);
  return to + glyph.size;
}

// A blank is the byte 32, not NUL, which draws as one too.
std::optional<uint8_t> Cp437OfGlyph(char32_t glyph) {
  if (glyph < 128) return static_cast<uint8_t>(glyph);
  for (int byte = 0; byte < 256; ++byte) {
    // ASCII has returned above, so a hit here is a control glyph, byte 127 or a byte from 128 on:
    // U+2665 gives 3 and U+2302 gives 127.
    if (Cp437Glyph(static_cast<uint8_t>(byte)) == glyph) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

std::optional<uint8_t> TypedCp437(char32_t codePoint) {
  if (codePoint < 128) return static_cast<uint8_t>(codePoint);
  for (size_t i = 0; i < kHighGlyphs.size(); ++i) {
    if (kHighGlyphs[i] == codePoint) return static_cast<uint8_t>(128 + i);
  }
  if (const auto base = BaseLatinLetter(codePoint)) return static_cast<uint8_t>(*base);
  return std::nullopt;
}

}  // namespace vorn
