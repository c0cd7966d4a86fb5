#include "platform/line/Utf8Decoder.h"

namespace vorn {
namespace {

constexpr uint8_t kContinuationLow = 0x80;
constexpr uint8_t kContinuationHigh = 0xBF;

// A lead byte: the continuation bytes after it, the bits it carries and the
// range of its second byte, which rules out overlong forms (E0, F0),
// surrogates (ED) and code points past U+10FFFF (F4). C0, C1 and F5..FF
// never lead a well-formed sequence.
struct LeadForm {
  uint8_t first, last;
  uint8_t continuations;
  uint8_t payloadMask;
  uint8_t secondLow, secondHigh;
};
constexpr LeadForm kLeadForms[] = {
    {0xC2, 0xDF, 1, 0x1F, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0x0F, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x0F, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x0F, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x0F, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x07, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x07, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x07, 0x80, 0x8F},
};

}  // namespace

Utf8Decoder::Step Utf8Decoder::Take(uint8_t byte) {
  if (remaining_ > 0) {
    const bool second = heldCount_ == 1;
    const uint8_t low = second ? secondLow_ : kContinuationLow;
    const uint8_t high = second ? secondHigh_ : kContinuationHigh;
    if (byte < low || byte > high) {
      remaining_ = 0;
      return Step::kMalformedBefore;
    }
    held_[heldCount_++] = static_cast<char>(byte);
    codePoint_ = codePoint_ << 6 | (byte & 0x3F);
    return --remaining_ == 0 ? Step::kCompleted : Step::kTaken;
  }
  held_[0] = static_cast<char>(byte);
  heldCount_ = 1;
  if (byte < 0x80) {
    codePoint_ = byte;
    return Step::kCompleted;
  }
  return Start(byte) ? Step::kTaken : Step::kMalformed;
}

bool Utf8Decoder::Start(uint8_t lead) {
  for (const LeadForm& form : kLeadForms) {
    if (lead < form.first || lead > form.last) continue;
    codePoint_ = lead & form.payloadMask;
    remaining_ = form.continuations;
    secondLow_ = form.secondLow;
    secondHigh_ = form.secondHigh;
    return true;
  }
  return false;
}

}  // namespace vorn
