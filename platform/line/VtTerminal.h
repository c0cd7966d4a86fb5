// A caller on a VT-style terminal (xterm, PuTTY, tmux and the terminals
// built on them) shown the door's screens as a BBS terminal shows them; a
// pure layer of the line, next to the door, no I/O. What differs, and what
// the layer sends instead:
// - FF is a line feed there, not a clear: it goes out as cyan on black (the
//   colours a BBS terminal's FF leaves in force), ESC [2J and ESC [H.
// - ESC [ J clears without homing, and ESC [ J and ESC [1J clear only part:
//   every ESC [ J goes out as ESC [2J ESC [H.
// - The wrap at column 80 is deferred (a full line followed by CR LF leaves
//   no empty row): after a character in column 80 the layer sends CR LF,
//   as a BBS terminal's immediate wrap would have moved the cursor.
// - BS only moves back: it goes out as BS SP BS, which blanks the cell as a
//   BBS terminal's BS does.
// - Tab stops stand at 9, 17, ...: a TAB goes out as a move to 8, 16, ... 80.
// - ESC [ s and ESC [ u save and restore the colours too: they go out as
//   ESC 7 and ESC 8 with the colours in force sent again after the restore.
// - ESC [ M is a line deletion: ANSI music (ESC [ M F ... ^N) is held back,
//   as a BBS terminal that does not play it swallows it.
// - Control codes a BBS terminal draws as glyphs act there (SO switches the
//   character set): the layer leaves them out; BEL still rings.
// So the layer follows the cursor's column and the colours in force. The
// caller's keys pass as they are; where a lone LF is Enter, the line's key
// assembly makes it one (EnterKey).
#pragma once

#include <cstdint>

#include "platform/line/LineLayer.h"
#include "platform/Text.h"

namespace vorn {

// What kind of terminal the caller has: a BBS terminal, which takes the
// door's bytes as they are, or a VT-style one.
enum class LineTerminal { kBbs, kVt };

class VtTerminal : public LineLayer {
 public:
  void Encode(TextView cp437, Text& out) override;
  void Decode(TextView received, Text& keys, Text& replies) override;

 private:
  enum class Phase : uint8_t { kText, kEscape, kSequence, kAfterMusicLead, kMusic };

  void TakeText(uint8_t byte, Text& out);
  void TakeEscaped(uint8_t byte, Text& out);
  void TakeSequence(uint8_t byte, Text& out);
  void FinishSequence(uint8_t final, Text& out);
  void TakeMusic(uint8_t byte, Text& out);
  void Print(TextView characters, Text& out);
  void Backspace(Text& out);
  void Tab(Text& out);
  void ApplyRenditions();
  int Parameter(size_t index, int missing) const;
  int NumberAt(size_t& at, int missing) const;
  void AppendColours(Text& out) const;

  Phase phase_ = Phase::kText;
  Text sequence_;  // ESC [ and its parameters, held until the final byte
  int column_ = 1;
  int savedColumn_ = 1;
  uint8_t attribute_ = 7;  // the colours in force: background * 16 + foreground, blink 0x80
};

}  // namespace vorn
