#include "platform/line/TerminalProbe.h"

#include <string>

#include "platform/line/TerminalNames.h"

namespace vorn {
namespace {

constexpr char kEscape = '\x1b';
constexpr int kMostDigits = 3;  // a row or column past 999 is no report of ours

// ESC[s save; glyph report; FF report; corner report; ESC[u restore.
constexpr char kRequest[] =
    "\x1b[s"
    "\x1b[1;1H\xe2\x94\x80\x1b[6n"
    "\x1b[1;1H\f\x1b[6n"
    "\x1b[999;999H\x1b[6n"
    "\x1b[1;1H   "  // the glyph's cells blanked where FF left them (VT, or a converting host's three)
    "\x1b[u";

// Whether `text` is ESC [ digits ; digits so far, and where it stands.
bool IsReportPrefix(TextView text) {
  if (text.empty() || text[0] != kEscape) return false;
  if (text.size() == 1) return true;
  if (text[1] != '[') return false;
  int field = 0;
  int digits = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9' && digits < kMostDigits) {
      ++digits;
    } else if (c == ';' && field == 0 && digits > 0) {
      field = 1;
      digits = 0;
    } else {
      return false;
    }
  }
  return true;
}

CursorReport ParseReport(TextView body) {  // "ESC[" row ";" column, checked already
  CursorReport report;
  const size_t semicolon = body.find(';');
  report.row = std::stoi(std::string(body.substr(2, semicolon - 2)));
  report.column = std::stoi(std::string(body.substr(semicolon + 1)));
  return report;
}

}  // namespace

TextView ProbeRequest() { return TextView(kRequest, sizeof kRequest - 1); }

// A terminal kind named but not measured brings its usual character set:
// a VT-style terminal today shows UTF-8, a BBS terminal CP437.
SettledLine ChooseLayers(const LineDefaults& defaults, const LineReport& report) {
  const ProbeFindings& found = report.probe;
  const SettledLine& unanswered = defaults.unanswered;
  const std::optional<LineTerminal> named = TerminalKindNamed(report.terminalType);
  SettledLine line;
  const bool glyphSeen = found.afterGlyph && (found.afterGlyph->column == 2 || found.afterGlyph->column == 4);
  const bool oneCell = found.afterGlyph && found.afterGlyph->column == 2;
  const LineCharset shown = oneCell ? LineCharset::kUtf8 : LineCharset::kCp437;
  const LineCharset namedCharset = named == LineTerminal::kVt ? LineCharset::kUtf8 : LineCharset::kCp437;
  const LineCharset unmeasured = named ? namedCharset : unanswered.charset;
  line.charset = defaults.charset.value_or(glyphSeen ? shown : unmeasured);
  const bool formFeedSeen = found.afterFormFeed && found.afterFormFeed->column == 1;
  const LineTerminal probed = formFeedSeen && found.afterFormFeed->row == 1 ? LineTerminal::kBbs : LineTerminal::kVt;
  const bool utf8Found = glyphSeen && line.charset == LineCharset::kUtf8;
  const LineTerminal fallback = named.value_or(utf8Found ? LineTerminal::kVt : unanswered.terminal);
  line.terminal = defaults.terminal.value_or(formFeedSeen ? probed : fallback);
  const bool mayTypeUtf8 = line.charset == LineCharset::kUtf8 || line.terminal == LineTerminal::kVt ||
                           unanswered.input == LineInput::kAuto;
  line.input = defaults.input.value_or(mayTypeUtf8 ? LineInput::kAuto : unanswered.input);
  line.size = found.corner ? found.corner : report.window;
  line.terminalType = report.terminalType;
  return line;
}

Text DescribeLine(const SettledLine& line) {
  Text text = line.terminal == LineTerminal::kVt ? "vt" : "bbs";
  text += line.charset == LineCharset::kUtf8 ? " utf8" : " cp437";
  if (line.input == LineInput::kAuto) text += " auto-input";
  if (line.size) text += " " + std::to_string(line.size->column) + "x" + std::to_string(line.size->row);
  if (!line.terminalType.empty()) text += " " + line.terminalType;
  return text;
}

void ProbeAnswers::Decode(TextView outer, Text& inner, Text& /*replies*/) {
  for (const char c : outer) {
    if (!TakeByte(static_cast<uint8_t>(c), inner)) {
      // Not a report after all: what was held goes on, and the byte starts afresh.
      const char last = held_.back();
      held_.pop_back();
      inner.append(held_);
      held_.clear();
      TakeByte(static_cast<uint8_t>(last), inner);
    }
  }
  if (!awaiting_) {
    inner.append(held_);
    held_.clear();
  }
}

// False when the held bytes and this one are no report.
bool ProbeAnswers::TakeByte(uint8_t byte, Text& inner) {
  if (held_.empty() && byte != kEscape) {
    inner.push_back(static_cast<char>(byte));
    return true;
  }
  if (FinishReport(byte)) return true;
  held_.push_back(static_cast<char>(byte));
  return held_.size() <= kLongestReport && IsReportPrefix(held_);
}

// An R after ESC [ row ; column ends a report.
bool ProbeAnswers::FinishReport(uint8_t byte) {
  if (byte != 'R' || held_.find(';') == Text::npos || held_.back() == ';' || !IsReportPrefix(held_)) return false;
  Record(ParseReport(held_));
  held_.clear();
  return true;
}

void ProbeAnswers::Record(const CursorReport& report) {
  if (!findings_.afterGlyph) {
    findings_.afterGlyph = report;
  } else if (!findings_.afterFormFeed) {
    findings_.afterFormFeed = report;
  } else if (!findings_.corner) {
    findings_.corner = report;
  }
}

}  // namespace vorn
