/*
 * Runs a small state machine whose state is the length of sequence_: empty means plain input, one
 * byte means an Escape waiting for its partner, and more means an escape sequence being gathered.
 * Finished keys join one bounded queue, from which the caller takes them. Time comes in with each
 * call, so the caller must also call ResolveTimeouts when no bytes arrive, or a lone Escape stays
 * pending.
 */
#include "platform/posix/console/LocalKeyParser.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/ScanCodes.h"
#include "platform/line/Cp437Glyphs.h"

namespace vorn {
namespace {

constexpr uint8_t kEscape = 27;
constexpr size_t kLongestSequence = 16;  // longer sequences are noise and are dropped

// The scan code a PC keyboard gives for Alt with this key, or 0.
int16_t AltScanCode(uint8_t key) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int16_t kRowStarts[] = {scan::kAltQ, scan::kAltA, scan::kAltZ};
  const uint8_t lower = (key >= 'A' && key <= 'Z') ? static_cast<uint8_t>(key + 32) : key;
  for (int row = 0; row < 3; ++row) {
    const size_t at = kRows[row].find(static_cast<char>(lower));
    // Codes run consecutively along a keyboard row, so 'e', at index 2 of the first row, gives
    // kAltQ + 2.
    if (at != std::string_view::npos) return static_cast<int16_t>(kRowStarts[row] + at);
  }
  if (key >= '1' && key <= '9') return static_cast<int16_t>(scan::kAlt1 + (key - '1'));
  switch (key) {
    case '0': return scan::kAlt0;
    case '-': return scan::kAltMinus;
    case '=': return scan::kAltEquals;
    case '[': return 0x1A;
    case ']': return 0x1B;
    case ';': return 0x27;
    case '\'': return 0x28;
    case '`': return 0x29;
    case '\\': return 0x2B;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    case '\r': return 0x1C;
    case 8:
    case 127: return 0x0E;
    case '\t': return 0xA5;
    default: return 0;
  }
}

// ESC [ n ~ keys.
int16_t TildeKeyScanCode(int number) {
  switch (number) {
    case 1: case 7: return scan::kHome;
    case 2: return scan::kIns;
    case 3: return scan::kDel;
    case 4: case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    // The numbering skips 16 and 22, so the function keys need separate ranges: 15 is F5 and 17 is
    // F6.
    case 11: case 12: case 13: case 14: case 15: return static_cast<int16_t>(scan::kF1 + number - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<int16_t>(scan::kF6 + number - 17);
    case 23: return scan::kF11;
    case 24: return scan::kF12;
    default: return 0;
  }
}

// The key a final byte names after ESC [ or ESC O (modifiers ignored).
int16_t FinalByteScanCode(char final) {
  switch (final) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    case 'Z': return scan::kShiftTab;
    case 'P': case 'Q': case 'R': case 'S': return static_cast<int16_t>(scan::kF1 + final - 'P');
    default: return 0;
  }
}

int16_t SequenceScanCode(TextView sequence) {
  // sequence: ESC, '[' or 'O', parameters, final byte
  const char final = sequence.back();
  if (sequence.size() == 4 && sequence[1] == '[' && sequence[2] == '[') {
    return (final >= 'A' && final <= 'E') ? static_cast<int16_t>(scan::kF1 + final - 'A') : 0;  // Linux console F1-F5
  }
  // atoi stops at the first character that is no digit, which drops modifiers: ESC [ 5 ; 3 ~ reads
  // as 5, Page Up.
  if (final == '~') return TildeKeyScanCode(std::atoi(std::string(sequence.substr(2)).c_str()));
  return FinalByteScanCode(final);
}

bool IsFinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

void LocalKeyParser::Feed(TextView bytes, int64_t nowMicros) {
  // An Escape whose wait is over must become its own key before new bytes are read. With Escape at
  // 0, an 'a' fed at 10,000 microseconds gives Alt-A, but at 60,000 it gives Escape and then 'a'.
  ResolveTimeouts(nowMicros);
  for (const char c : bytes) FeedByte(static_cast<uint8_t>(c), nowMicros);
}

void LocalKeyParser::ResolveTimeouts(int64_t nowMicros) {
  // The wait counts from the Escape itself and later bytes do not extend it. A sequence of three
  // or more bytes that runs out of time is dropped without a key.
  if (sequence_.empty() || nowMicros - escapeAt_ < kLoneEscapeMicros) return;
  if (sequence_.size() == 1) {
    Push(kEscape, false);
  } else if (sequence_.size() == 2) {
    Push(static_cast<int16_t>(-AltScanCode(static_cast<uint8_t>(sequence_[1]))), true);  // Alt-[ or Alt-O
  }
  sequence_.clear();
}

std::optional<int64_t> LocalKeyParser::Deadline() const {
  if (sequence_.empty()) return std::nullopt;
  return escapeAt_ + kLoneEscapeMicros;
}

// The queue must not be empty: check HasKey first.
PcKey LocalKeyParser::TakeKey() {
  const PcKey key = keys_.front();
  keys_.pop_front();
  return key;
}

void LocalKeyParser::FeedByte(uint8_t byte, int64_t nowMicros) {
  if (sequence_.empty()) {
    FeedPlain(byte, nowMicros);
  } else if (sequence_.size() == 1) {
    FeedAfterEscape(byte, nowMicros);
  } else {
    FeedSequence(byte);
  }
}

void LocalKeyParser::FeedPlain(uint8_t byte, int64_t nowMicros) {
  // While a UTF-8 character is incomplete, ASCII bytes go through the decoder too. Characters
  // below 0x80 that it hands back reach FeedAscii, so an Escape among them still starts a
  // sequence.
  if (byte < 0x80 && !utf8_.Pending()) {
    FeedAscii(byte, nowMicros);
    return;
  }
  const auto character = [&](char32_t codePoint) {
    if (codePoint < 0x80) {
      FeedAscii(static_cast<uint8_t>(codePoint), nowMicros);
    } else if (const auto cp437 = TypedCp437(codePoint)) {
      Push(*cp437, false);
    }
  };
  utf8_.Feed(byte, character, [](TextView /*malformed*/) {});
}

void LocalKeyParser::FeedAscii(uint8_t byte, int64_t nowMicros) {
  if (byte == kEscape) {
    sequence_.assign(1, static_cast<char>(kEscape));
    escapeAt_ = nowMicros;
  } else if (byte == 127) {
    Push(8, false);  // the terminal's Backspace is the PC's
  } else if (byte == 0) {
    Push(-3, false);  // Ctrl-@: character 0, scan code 3
  } else {
    Push(byte, false);
  }
}

void LocalKeyParser::FeedAfterEscape(uint8_t byte, int64_t nowMicros) {
  if (byte == '[' || byte == 'O') {
    sequence_ += static_cast<char>(byte);
    return;
  }
  // Cleared before FeedPlain runs, since that call may store a new Escape here which a later clear
  // would lose.
  sequence_.clear();
  if (byte == kEscape) {  // the first Escape stood alone
    Push(kEscape, false);
    FeedPlain(byte, nowMicros);
    return;
  }
  if (const int16_t altScan = AltScanCode(byte); altScan != 0) {
    Push(static_cast<int16_t>(-altScan), true);
    return;
  }
  // A byte with no Alt code leaves two keys: ESC ! gives Escape and then '!'.
  Push(kEscape, false);
  FeedPlain(byte, nowMicros);
}

void LocalKeyParser::FeedSequence(uint8_t byte) {
  sequence_ += static_cast<char>(byte);
  // The second '[' lies in the final byte range, so without this test ESC [ [ A would end one byte
  // early and leave 'A' as a typed letter.
  const bool linuxFunctionKey = sequence_.size() == 3 && sequence_[1] == '[' && byte == '[';
  if (linuxFunctionKey) return;
  if (sequence_[1] == 'O' || IsFinalByte(byte)) {
    FinishSequence();
  } else if (sequence_.size() >= kLongestSequence) {
    sequence_.clear();
  }
}

void LocalKeyParser::FinishSequence() {
  // Unknown sequences give 0 and are swallowed whole, so their bytes do not turn up as typed
  // characters.
  if (const int16_t scanCode = SequenceScanCode(sequence_); scanCode != 0) Push(static_cast<int16_t>(-scanCode), false);
  sequence_.clear();
}

void LocalKeyParser::Push(int16_t value, bool alt, int source) {
  // When the queue is full the new key is dropped and the earlier ones keep their order.
  if (keys_.size() < kKeyBufferSize) keys_.push_back({value, alt, source});
}

}  // namespace vorn
