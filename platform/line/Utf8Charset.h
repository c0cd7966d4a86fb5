// Code page 437 to and from UTF-8, for a caller whose terminal speaks UTF-8;
// a pure layer of the line, no I/O.
// Bytes below 128 pass as they are both ways: the control codes, and every
// byte of an ANSI escape sequence (ESC, '[', parameters and final letters are
// all ASCII), so a sequence is never touched. A byte of 128 and up goes out
// as the UTF-8 of its CP437 glyph. AVATAR commands, whose parameters are raw
// bytes of any value, need a CP437 terminal: a UTF-8 caller is an ANSI one.
// What the caller types is decoded and mapped back to CP437, one byte per
// character. A character with no CP437
// byte of 128 and up is dropped, the glyphs of the control range too: they
// would turn a typed ♪ into a carriage return. Malformed UTF-8 (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a code
// point past U+10FFFF) is dropped; a sequence split across reads is finished
// by the next.
#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace vorn {

void EncodeCp437AsUtf8(TextView cp437, Text& out);

class Utf8Decoder {
 public:
  // UTF-8 from the caller, appended to out as CP437.
  void Decode(TextView utf8, Text& out);

 private:
  void Start(uint8_t lead);
  void Finish(Text& out) const;

  char32_t codePoint_ = 0;
  char32_t least_ = 0;     // the smallest code point the sequence's length may carry
  uint8_t remaining_ = 0;  // continuation bytes still to come
};

}  // namespace vorn
