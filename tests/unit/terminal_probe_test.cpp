// The probe's answers: taken out of the caller's bytes however a read cuts
// them, and the line chosen from them.
#include "platform/line/TerminalProbe.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/EveryCut.h"
#include "tests/unit/VtermScreen.h"

namespace vorn {
namespace {

using namespace std::string_literals;

struct AnswerCase {
  std::string received;
  std::string keys;  // what goes on to the door
  int reports;       // how many answers were found
};

// No answer passes as keys, whatever comes between them or how a read cuts
// them; what only looks like the start of one is the caller's.
TEST(ProbeAnswersTest, TakesEveryReportOutOfTheKeys) {
  const AnswerCase cases[] = {
      {"\x1b[1;2R\x1b[2;1R\x1b[25;80R", "", 3},
      {"a\x1b[1;4Rb\x1b[1;1R\r\x1b[24;80Rc", "ab\rc", 3},
      {"\x1b[D\x1b[1;2R", "\x1b[D", 1},
      {"\x1b\x1b[1;2R", "\x1b", 1},
      {"\x1b[1;R\x1b[;1R", "\x1b[1;R\x1b[;1R", 0},
      {"\x1b[1234;1R", "\x1b[1234;1R", 0},
      {"M\x81ller\r", "M\x81ller\r", 0},
  };
  for (const AnswerCase& c : cases) {
    testing::ForEachCut(c.received, [&](std::string_view first, std::string_view second) {
      ProbeAnswers answers;
      Text keys, replies;
      answers.Decode(first, keys, replies);
      answers.Decode(second, keys, replies);
      answers.StopAwaiting();
      answers.Decode("", keys, replies);
      EXPECT_EQ(keys, c.keys) << c.received << " cut at " << first.size();
      LineReport report;
      answers.Report(report);
      const ProbeFindings& found = report.probe;
      EXPECT_EQ(found.afterGlyph.has_value() + found.afterFormFeed.has_value() + found.corner.has_value(), c.reports)
          << c.received;
      EXPECT_TRUE(replies.empty());
    });
  }
}

// Once the answers are no longer awaited a lone ESC goes on at once: the
// caller's ESC key never waits for a byte that may not come.
TEST(ProbeAnswersTest, ALoneEscapeWaitsOnlyWhileAnswersAreAwaited) {
  ProbeAnswers answers;
  Text keys, replies;
  answers.Decode("\x1b", keys, replies);
  EXPECT_EQ(keys, "");
  answers.StopAwaiting();
  answers.Decode("", keys, replies);
  EXPECT_EQ(keys, "\x1b");
  answers.Decode("\x1b[", keys, replies);
  EXPECT_EQ(keys, "\x1b\x1b[");
}

LineReport Found(std::optional<CursorReport> glyph, std::optional<CursorReport> formFeed,
                 std::optional<CursorReport> corner) {
  return {{glyph, formFeed, corner}, {}, {}};
}

// What a telnet client told besides the probe's answers.
LineReport Told(LineReport report, const char* type, std::optional<CursorReport> window) {
  report.terminalType = type;
  report.window = window;
  return report;
}

struct ChoiceCase {
  const char* terminal;
  LineDefaults defaults;
  LineReport found;
  const char* chosen;
};

TEST(ChooseLayersTest, TheSetValuesWinAndTheProbePicksTheRest) {
  const LineDefaults unset;
  const ChoiceCase cases[] = {
      {"VT, UTF-8", unset, Found({{1, 2}}, {{2, 1}}, {{24, 80}}), "vt utf8 auto-input 80x24"},
      {"BBS, CP437", unset, Found({{1, 4}}, {{1, 1}}, {{25, 80}}), "bbs cp437 80x25"},
      {"a converting host, VT caller", unset, Found({{1, 4}}, {{2, 1}}, {{50, 132}}), "vt cp437 auto-input 132x50"},
      {"UTF-8 BBS terminal", unset, Found({{1, 2}}, {{1, 1}}, {{25, 80}}), "bbs utf8 auto-input 80x25"},
      {"never answers", unset, {}, "bbs cp437"},
      {"answers nonsense", unset, Found({{7, 9}}, {{3, 3}}, {}), "bbs cp437"},
      {"CP437 set", LineSetTo(LineCharset::kCp437, std::nullopt, std::nullopt), Found({{1, 2}}, {{2, 1}}, {}), "vt cp437 auto-input"},
      {"all set", LineSetTo(LineCharset::kCp437, LineInput::kCp437, LineTerminal::kBbs), Found({{1, 2}}, {{2, 1}}, {}), "bbs cp437"},
      {"input set", LineSetTo(std::nullopt, LineInput::kCp437, std::nullopt), Found({{1, 2}}, {{2, 1}}, {}), "vt utf8"},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(DescribeLine(ChooseLayers(c.defaults, c.found)), c.chosen) << c.terminal;
  }
}

// A terminal's type and window size choose where the probe is silent; what
// the probe measured comes first.
TEST(ChooseLayersTest, TheTerminalsOwnWordCountsWhereTheProbeIsSilent) {
  const LineDefaults unset;
  const LineReport silent;
  const ChoiceCase cases[] = {
      {"named VT, window told", unset, Told(silent, "xterm-256color", {{30, 100}}), "vt utf8 auto-input 100x30 xterm-256color"},
      {"named BBS terminal", unset, Told(silent, "ansi-bbs", {}), "bbs cp437 ansi-bbs"},
      {"a name that says nothing", unset, Told(silent, "dumb", {{24, 80}}), "bbs cp437 80x24 dumb"},
      {"measured BBS, named VT", unset, Told(Found({{1, 4}}, {{1, 1}}, {{25, 80}}), "xterm", {{50, 132}}), "bbs cp437 80x25 xterm"},
      {"measured VT, named BBS", unset, Told(Found({{1, 2}}, {{2, 1}}, {}), "pcansi", {{24, 80}}), "vt utf8 auto-input 80x24 pcansi"},
      {"UTF-8 measured, kind named", unset, Told(Found({{1, 2}}, {}, {}), "syncterm", {}), "bbs utf8 auto-input syncterm"},
      {"kind and set wins", LineSetTo(LineCharset::kCp437, LineInput::kCp437, LineTerminal::kBbs), Told(silent, "xterm", {{24, 80}}), "bbs cp437 80x24 xterm"},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(DescribeLine(ChooseLayers(c.defaults, c.found)), c.chosen) << c.terminal;
  }
}

// The request asks its reports between a saved and a restored cursor: the
// glyph and FF at the top left.
TEST(ProbeRequestTest, AsksThreeReportsBetweenSaveAndRestore) {
  const std::string request(ProbeRequest());
  EXPECT_TRUE(request.starts_with("\x1b[s"));
  EXPECT_TRUE(request.ends_with("\x1b[u"));
  size_t reports = 0;
  for (size_t at = request.find("\x1b[6n"); at != std::string::npos; at = request.find("\x1b[6n", at + 1)) ++reports;
  EXPECT_EQ(reports, 3u);
  EXPECT_NE(request.find("\x1b[1;1H\xe2\x94\x80\x1b[6n"), std::string::npos);
  EXPECT_NE(request.find("\x1b[1;1H\f\x1b[6n"), std::string::npos);
}

// Where FF does not clear, the probe leaves no glyph behind: not its box
// character on a UTF-8 terminal, nor the three a converting host makes of it.
TEST(ProbeRequestTest, LeavesTheTopRowBlankOnATerminalWhereFfIsALineFeed) {
  for (const bool utf8 : {true, false}) {
    testing::VtermScreen screen(25, 80, utf8);
    screen.Feed(ProbeRequest());
    for (int column = 1; column <= 3; ++column) {
      EXPECT_EQ(screen.At(1, column).character, U' ') << "utf8 " << utf8 << " column " << column;
    }
  }
}

}  // namespace
}  // namespace vorn
