#include "platform/line/Utf8Charset.h"

#include "platform/line/Cp437Glyphs.h"

namespace vorn {
namespace {

constexpr uint8_t kContinuationMask = 0xC0;
constexpr uint8_t kContinuationTag = 0x80;

// A lead byte: the continuation bytes after it, the bits it carries and the
// smallest code point a sequence of its length may encode. C0, C1 and F5..FF
// never lead a well-formed sequence.
struct LeadForm {
  uint8_t first, last;
  uint8_t continuations;
  uint8_t payloadMask;
  char32_t least;
};
constexpr LeadForm kLeadForms[] = {
    {0xC2, 0xDF, 1, 0x1F, 0x80},
    {0xE0, 0xEF, 2, 0x0F, 0x800},
    {0xF0, 0xF4, 3, 0x07, 0x10000},
};

bool IsContinuation(uint8_t byte) { return (byte & kContinuationMask) == kContinuationTag; }

}  // namespace

void EncodeCp437AsUtf8(TextView cp437, Text& out) {
  for (const char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendGlyphUtf8(byte, out);
    }
  }
}

void Utf8Decoder::Decode(TextView utf8, Text& out) {
  for (const char c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    if (remaining_ > 0 && IsContinuation(byte)) {
      codePoint_ = codePoint_ << 6 | (byte & ~kContinuationMask);
      if (--remaining_ == 0) Finish(out);
      continue;
    }
    remaining_ = 0;  // a cut sequence is dropped; this byte starts afresh
    if (byte < 0x80) {
      out += c;
    } else {
      Start(byte);
    }
  }
}

void Utf8Decoder::Start(uint8_t lead) {
  for (const LeadForm& form : kLeadForms) {
    if (lead < form.first || lead > form.last) continue;
    codePoint_ = lead & form.payloadMask;
    least_ = form.least;
    remaining_ = form.continuations;
    return;
  }
}

// An overlong form is dropped, not read as the character it spells (an
// overlong ESC or CR would be a control code). Surrogates and code points
// past U+10FFFF have no CP437 form, so they are dropped with the rest.
void Utf8Decoder::Finish(Text& out) const {
  if (codePoint_ < least_) return;
  const auto cp437 = Cp437FromCodePoint(codePoint_);
  if (cp437 && *cp437 >= 0x80) out += static_cast<char>(*cp437);
}

}  // namespace vorn
