#include "platform/line/VtTerminal.h"

#include <algorithm>
#include <string>

#include "platform/AnsiRendition.h"

namespace vorn {
namespace {

constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kEndOfMusic = 14;  // ^N
constexpr uint8_t kEscape = 27;
constexpr uint8_t kDelete = 127;

constexpr int kColumns = 80;
constexpr int kTabWidth = 8;
constexpr size_t kLongestSequence = 64;  // past this a sequence ends
constexpr int kLargestParameter = 9999;

constexpr uint8_t kFormFeedAttribute = 3;  // cyan on black
constexpr uint8_t kBright = 0x08;
constexpr uint8_t kBlink = 0x80;

constexpr TextView kClearAndHome = "\x1b[2J\x1b[H";
constexpr TextView kWrap = "\r\n";
constexpr TextView kSequenceStart = "\x1b[";

bool IsFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsPrintable(uint8_t byte) { return byte >= 0x20 && byte != kDelete; }

bool IsParameterByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

// How many of the `most` bytes from `at` pass `fits`.
template <typename Fits>
size_t RunOf(const char* at, size_t most, Fits fits) {
  size_t run = 0;
  while (run < most && fits(static_cast<uint8_t>(at[run]))) ++run;
  return run;
}

}  // namespace

// Runs of text go over in one piece, up to the next code or column 80, and
// a sequence's parameters are taken in one piece as far as they fit.
void VtTerminal::Encode(TextView cp437, Text& out) {
  const char* at = cp437.data();
  const char* const end = at + cp437.size();
  while (at < end) {
    const auto left = static_cast<size_t>(end - at);
    size_t run = 0;
    if (phase_ == Phase::kText) {
      run = RunOf(at, std::min(left, static_cast<size_t>(kColumns - column_ + 1)), IsPrintable);
      if (run > 0) Print(TextView(at, run), out);
    } else if (phase_ == Phase::kSequence) {
      run = RunOf(at, std::min(left, kLongestSequence - sequence_.size()), IsParameterByte);
      sequence_.append(at, run);
    }
    if (run > 0) {
      at += run;
      continue;
    }
    const auto byte = static_cast<uint8_t>(*at++);
    switch (phase_) {
      case Phase::kText: TakeText(byte, out); break;
      case Phase::kEscape: TakeEscaped(byte, out); break;
      case Phase::kSequence: TakeSequence(byte, out); break;
      case Phase::kAfterMusicLead:
      case Phase::kMusic: TakeMusic(byte, out); break;
    }
  }
}

void VtTerminal::TakeText(uint8_t byte, Text& out) {
  switch (byte) {
    case kFormFeed:
      attribute_ = kFormFeedAttribute;
      AppendColours(out);
      out.append(kClearAndHome);
      column_ = 1;
      return;
    case kEscape: phase_ = Phase::kEscape; return;
    case kCarriageReturn:
      column_ = 1;
      out += static_cast<char>(byte);
      return;
    case kLineFeed:
    case kBell: out += static_cast<char>(byte); return;
    case kBackspace: Backspace(out); return;
    case kTab: Tab(out); return;
    default:
      if (IsPrintable(byte)) {
        const char character = static_cast<char>(byte);
        Print(TextView(&character, 1), out);
      }
      return;
  }
}

// Another escape (ESC 7, ESC c) is the terminal's own and goes out as it
// is; an ESC before a control code or DEL is none, and the code is text.
void VtTerminal::TakeEscaped(uint8_t byte, Text& out) {
  phase_ = Phase::kText;
  if (byte == '[') {
    sequence_.assign(kSequenceStart);
    phase_ = Phase::kSequence;
  } else if (byte < 0x20 || byte == kDelete) {
    TakeText(byte, out);
  } else {
    out += static_cast<char>(kEscape);
    out += static_cast<char>(byte);
  }
}

// The byte after a sequence's parameters (Encode takes those, as far as
// kLongestSequence): a final byte ends the sequence. Any other, a control
// code or a parameter past the longest, ends it there, as on a BBS
// terminal, and the byte is text: the part held goes nowhere, so that it can
// never join what follows into a sequence of the VT terminal's (ESC [ NUL M
// would delete a line there).
void VtTerminal::TakeSequence(uint8_t byte, Text& out) {
  phase_ = Phase::kText;
  if (IsFinalByte(byte)) {
    FinishSequence(byte, out);
  } else {
    TakeText(byte, out);
  }
}

// Only the moves, clears, saves and colours the column or the look depend
// on are read; every other sequence goes out as it came.
void VtTerminal::FinishSequence(uint8_t final, Text& out) {
  switch (final) {
    case 'H':
    case 'f': column_ = std::clamp(Parameter(1, 1), 1, kColumns); break;
    case 'C': column_ = std::min(kColumns, column_ + std::max(1, Parameter(0, 1))); break;
    case 'D': column_ = std::max(1, column_ - std::max(1, Parameter(0, 1))); break;
    case 'm': ApplyRenditions(); break;
    case 'J':
      out.append(kClearAndHome);
      column_ = 1;
      return;
    case 's':
      savedColumn_ = column_;
      out.append("\x1b" "7");
      return;
    case 'u':
      column_ = savedColumn_;
      out.append("\x1b" "8");
      AppendColours(out);
      return;
    case 'M': phase_ = Phase::kAfterMusicLead; return;
    default: break;
  }
  out.append(sequence_);
  out += static_cast<char>(final);
}

// ESC [ M F opens music, which runs to ^N or to the next ESC; ESC [ M and
// any other byte is no sequence at all, and the byte is text.
void VtTerminal::TakeMusic(uint8_t byte, Text& out) {
  if (phase_ == Phase::kAfterMusicLead) {
    if (byte == 'F') {
      phase_ = Phase::kMusic;
      return;
    }
    phase_ = Phase::kText;
    TakeText(byte, out);
  } else if (byte == kEndOfMusic) {
    phase_ = Phase::kText;
  } else if (byte == kEscape) {
    phase_ = Phase::kEscape;
  }
}

// At most as many characters as the row has room for.
void VtTerminal::Print(TextView characters, Text& out) {
  out.append(characters);
  column_ += static_cast<int>(characters.size());
  if (column_ > kColumns) {
    out.append(kWrap);
    column_ = 1;
  }
}

void VtTerminal::Backspace(Text& out) {
  if (column_ <= 1) return;
  --column_;
  out.append("\b \b");
}

void VtTerminal::Tab(Text& out) {
  column_ = std::min(column_ / kTabWidth * kTabWidth + kTabWidth, kColumns);
  out.append("\x1b[" + std::to_string(column_) + "G");
}

// The n-th parameter (0-based) of the sequence held; `missing` when it is
// absent or empty.
int VtTerminal::Parameter(size_t index, int missing) const {
  size_t at = 2;
  for (size_t i = 0; i < index; ++i) {
    at = sequence_.find(';', at);
    if (at == Text::npos) return missing;
    ++at;
  }
  return NumberAt(at, missing);
}

// The number whose digits start at `at` in the sequence held, `at` moved
// past them; `missing` when no digit is there.
int VtTerminal::NumberAt(size_t& at, int missing) const {
  int value = 0;
  bool digits = false;
  for (; at < sequence_.size() && sequence_[at] >= '0' && sequence_[at] <= '9'; ++at) {
    value = std::min(kLargestParameter, value * 10 + (sequence_[at] - '0'));
    digits = true;
  }
  return digits ? value : missing;
}

// An empty parameter counts for nothing, and no parameter at all is 0; the
// parameters are read in one pass along the sequence.
void VtTerminal::ApplyRenditions() {
  if (sequence_.size() == 2) {
    attribute_ = static_cast<uint8_t>(ApplyAnsiRendition(attribute_, 0));
    return;
  }
  for (size_t at = 2;; ++at) {
    attribute_ = static_cast<uint8_t>(ApplyAnsiRendition(attribute_, NumberAt(at, -1)));
    at = sequence_.find(';', at);
    if (at == Text::npos) return;
  }
}

void VtTerminal::AppendColours(Text& out) const {
  out.append("\x1b[0");
  if (attribute_ & kBright) out.append(";1");
  if (attribute_ & kBlink) out.append(";5");
  out.append(";3" + std::to_string(kPcColourOfAnsi[attribute_ & 0x07]));
  out.append(";4" + std::to_string(kPcColourOfAnsi[(attribute_ >> 4) & 0x07]) + "m");
}

void VtTerminal::Decode(TextView received, Text& keys, Text& /*replies*/) { keys.append(received); }

}  // namespace vorn
