/*
 * Output is converted byte by byte with nothing kept between calls, while input passes through one
 * decoder that holds an unfinished sequence until the next call, so a layer must see one caller's
 * bytes in order.
 */
#include "platform/line/Utf8Charset.h"

#include "platform/line/Cp437Glyphs.h"

namespace vorn {

// Written in place: room for three bytes each, cut back to what they took.
void EncodeCp437AsUtf8(TextView cp437, Text& out) {
  const size_t start = out.size();
  out.resize(start + 3 * cp437.size());
  // Taken only after the resize, which may move the storage; for "AB" out grows by 6 and is cut
  // back by 4.
  char* to = out.data() + start;
  for (const char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      *to++ = c;
    } else {
      to = PutHighGlyphUtf8(byte, to);
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

void Utf8Reader::Decode(TextView bytes, Text& out) {
  const auto malformed = [&](TextView others) {
    // C3 then 41 appends C3 here, once 41 has shown it starts no character, and 41 follows as A.
    if (automatic_) out.append(others);  // a CP437 caller's bytes
  };
  const auto character = [&](char32_t codePoint) {
    if (const auto cp437 = TypedCp437(codePoint)) out += static_cast<char>(*cp437);
  };
  for (const char c : bytes) decoder_.Feed(static_cast<uint8_t>(c), character, malformed);
}

// kAuto decodes input even when output is CP437, and kAsOutput follows the output; utf8Input_
// reads utf8Output_, so utf8Output_ must stay declared first.
CharsetLayer::CharsetLayer(LineCharset output, LineInput input)
    : utf8Output_(output == LineCharset::kUtf8),
      utf8Input_((utf8Output_ && input == LineInput::kAsOutput) || input == LineInput::kAuto),
      reader_(input) {}

void CharsetLayer::Encode(TextView cp437, Text& out) {
  if (utf8Output_) {
    EncodeCp437AsUtf8(cp437, out);
  } else {
    out.append(cp437);
  }
}

void CharsetLayer::Decode(TextView received, Text& cp437, Text& /*replies*/) {
  if (utf8Input_) {
    reader_.Decode(received, cp437);
  } else {
    cp437.append(received);
  }
}

}  // namespace vorn
