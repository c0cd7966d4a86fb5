// Code page 437 to and from UTF-8, for a caller whose terminal speaks UTF-8
// or whose host converts the door's output to UTF-8; a pure layer of the
// line, no I/O.
// Bytes below 128 pass as they are both ways: the control codes, and every
// byte of an ANSI escape sequence (ESC, '[', parameters and final letters are
// all ASCII), so a sequence is never touched. A byte of 128 and up goes out
// as the UTF-8 of its CP437 glyph. AVATAR commands, whose parameters are raw
// bytes of any value, need a CP437 terminal: a UTF-8 caller is an ANSI one.
// What the caller types is decoded and mapped back to CP437, one byte per
// character (TypedCp437: never a control code from a glyph, so a typed ♪ is
// no carriage return; a Latin letter CP437 lacks is its base letter). A
// character with no CP437 form is dropped, either way the keys are read.
// Read as UTF-8, malformed UTF-8 is dropped too. Read automatically, every
// byte that forms no well-formed character is taken as the CP437 byte it
// is, so UTF-8 and CP437 callers share a node.
#pragma once

#include <cstdint>

#include "platform/line/LineLayer.h"
#include "platform/line/Utf8Decoder.h"
#include "platform/Text.h"

namespace vorn {

// What the caller's terminal draws: CP437 bytes, or UTF-8.
enum class LineCharset { kCp437, kUtf8 };
// How the caller's keys are read: in the output's charset, automatically
// (for hosts that convert the door's output but pass the caller's keys), or
// as CP437 bytes whatever the output.
enum class LineInput { kAsOutput, kAuto, kCp437 };

void EncodeCp437AsUtf8(TextView cp437, Text& out);

// The caller's UTF-8, or automatically UTF-8 or CP437, as CP437.
class Utf8Reader {
 public:
  explicit Utf8Reader(LineInput input = LineInput::kAsOutput) : automatic_(input == LineInput::kAuto) {}
  void Decode(TextView bytes, Text& out);

 private:
  Utf8Decoder decoder_;
  bool automatic_;
};

class CharsetLayer : public LineLayer {
 public:
  CharsetLayer(LineCharset output, LineInput input);
  void Encode(TextView cp437, Text& out) override;
  void Decode(TextView received, Text& cp437, Text& replies) override;

 private:
  bool utf8Output_;
  bool utf8Input_;
  Utf8Reader reader_;
};

}  // namespace vorn
