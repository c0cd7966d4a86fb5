// The short probe a remote ANSI call starts with: a few bytes that ask the
// caller's terminal three cursor-position reports, and the layer that takes
// the reports out of what the caller sends so no answer is ever a key. Pure,
// no I/O; the serial kit sends the request and settles the line's layers on
// what came back (ChooseLayers).
//
// The request, drawn where the door's first clear wipes it, cursor saved
// and restored around it:
// - a box character as UTF-8 (three bytes) at the top left, then a report:
//   column 2 means the path shows UTF-8, column 4 that it shows each byte as
//   a CP437 glyph (a BBS terminal, or a host that converts the door's output);
// - FF at the top left, then a report: row 1 means FF clears (a BBS
//   terminal), row 2 that it is a line feed (a VT-style terminal);
// - a move to the far corner, then a report: the screen's size.
// The layers are chosen on these answers first, where they were measured,
// and on what else the line's layers were told (a terminal type, a window
// size) where they are silent.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/line/LineLayer.h"
#include "platform/line/LineReport.h"
#include "platform/line/Utf8Charset.h"
#include "platform/line/VtTerminal.h"
#include "platform/Text.h"

namespace vorn {

TextView ProbeRequest();

struct SettledLine {
  LineCharset charset = LineCharset::kCp437;
  LineInput input = LineInput::kAsOutput;
  LineTerminal terminal = LineTerminal::kBbs;
  std::optional<CursorReport> size;
  Text terminalType{};  // as the terminal named itself; empty when it did not
};

// What the sysop set, each unset one for the probe to pick, and the line
// where the probe is not answered (the host's defaults).
struct LineDefaults {
  std::optional<LineCharset> charset;
  std::optional<LineInput> input;
  std::optional<LineTerminal> terminal;
  SettledLine unanswered;
  bool Probes() const { return !charset || !input || !terminal; }
};

// The line with these set (none unset: no probe), the rest unanswered's defaults.
inline LineDefaults LineSetTo(std::optional<LineCharset> charset, std::optional<LineInput> input,
                              std::optional<LineTerminal> terminal) {
  LineDefaults defaults;
  defaults.charset = charset;
  defaults.input = input;
  defaults.terminal = terminal;
  return defaults;
}

// The set values as they are; the rest from the probe's answers, else from
// the terminal's type where it names a kind, or, with neither, as the line
// would be with no probe. The size is the probe's, else the window's. Keys
// are read automatically whenever the caller may type UTF-8, or the host's
// defaults say so.
SettledLine ChooseLayers(const LineDefaults& defaults, const LineReport& report);

// "vt utf8 80x24 xterm": the choice as the call log and --who give it.
Text DescribeLine(const SettledLine& line);

// Takes the caller's cursor-position reports (ESC [ row ; column R) out of
// the caller's bytes, the first three as the probe's findings. While the
// answers are awaited a report cut across reads is held until its end; after
// that a report is taken out only whole, so a lone ESC key never waits.
class ProbeAnswers : public LineLayer {
 public:
  void Encode(TextView inner, Text& out) override { out.append(inner); }
  void Decode(TextView outer, Text& inner, Text& replies) override;
  Text Ask() override { return Text(ProbeRequest()); }
  bool AwaitsAnswers() const override { return !findings_.Complete(); }
  // What is held goes on inward next time.
  void StopAwaiting() override { awaiting_ = false; }
  void Report(LineReport& report) const override { report.probe = findings_; }

 private:
  bool TakeByte(uint8_t byte, Text& inner);
  void Record(const CursorReport& report);
  bool FinishReport(uint8_t byte);

  static constexpr size_t kLongestReport = 16;  // ESC [ 999 ; 999 R and room
  Text held_;
  bool awaiting_ = true;
  ProbeFindings findings_;
};

}  // namespace vorn
