// Turns the bytes the sysop's terminal sends into keys as a PC keyboard gives
// them: characters as they are, cursor and function keys as their scan codes,
// Escape followed by a key as that key with Alt held. A lone Escape is only
// known once nothing follows it within kLoneEscapeMicros; the parser is told
// the time and never waits itself. UTF-8 characters come in as their CP437
// bytes, read by the line's own decoder and rule: malformed UTF-8 and a
// character without a CP437 form of 128 and up (a pasted ♪ is no Enter)
// are no keys.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/line/KeyAssembly.h"  // kLoneEscapeMicros
#include "platform/line/Utf8Decoder.h"
#include "platform/Text.h"

namespace vorn {

inline constexpr int kLocalConsole = 0;

struct PcKey {
  int16_t value;  // as ReadBiosKey gives it: the character, or minus the scan code
  bool alt;       // Alt was held (AltKeyState reads 0 while this key is next)
  int source = kLocalConsole;  // where it was typed: the local console, or an attached one's number
};

inline constexpr size_t kKeyBufferSize = 64;  // keys beyond this are dropped, like a full BIOS buffer

class LocalKeyParser {
 public:
  void Feed(TextView bytes, int64_t nowMicros);
  // Resolves a pending Escape (or a cut-off sequence) once its wait is over.
  void ResolveTimeouts(int64_t nowMicros);
  // When ResolveTimeouts next has something to do.
  std::optional<int64_t> Deadline() const;

  bool HasKey() const { return !keys_.empty(); }
  bool Pending() const { return !sequence_.empty(); }  // an Escape or a sequence not yet whole
  const PcKey& NextKey() const { return keys_.front(); }
  PcKey TakeKey();
  // A key parsed elsewhere (by an attached console) joins the same queue.
  void Push(int16_t value, bool alt, int source = kLocalConsole);

 private:
  void FeedByte(uint8_t byte, int64_t nowMicros);
  void FeedPlain(uint8_t byte, int64_t nowMicros);
  void FeedAscii(uint8_t byte, int64_t nowMicros);
  void FeedAfterEscape(uint8_t byte, int64_t nowMicros);
  void FeedSequence(uint8_t byte);
  void FinishSequence();

  Text sequence_;  // ESC and what followed it so far
  int64_t escapeAt_ = 0;
  Utf8Decoder utf8_;
  std::deque<PcKey> keys_;
};

}  // namespace vorn
