// The console renderer on a real terminal: the render demo draws the known
// screen through the POSIX machine inside a detached tmux session, and the
// pane tmux captures must show each cell's glyph and colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/posix/console/ConsoleRenderer.h"
#include "platform/line/Cp437Glyphs.h"
#include "tests/posix/KnownScreen.h"

namespace vorn {
namespace {

// Checks the drawn screen cell by cell: the session is polled until the text "status" appears,
// then captured again with its escape sequences, split into lines and parsed into cells to compare
// with a buffer filled by FillKnownScreen. Lines must be parsed from the top down, since they
// share one pen. The two palettes swap the red and blue bits, so PC blue, 1, is ANSI 4.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour to ANSI colour

// Serves both as a parsed cell and as the pen; its default values are the state after an SGR
// reset.
struct ShownCell {
  char32_t glyph = U' ';
  int foreground = -1;  // 0..15, -1 default
  int background = -1;  // 0..7, -1 default
  bool blink = false;
};

// One captured line (tmux capture-pane -e) as cells; the pen carries over
// from the line before.
std::vector<ShownCell> ParseCapturedLine(const std::string& line, ShownCell& pen) {
  std::vector<ShownCell> cells;
  // There is no step in the loop header because an escape sequence and a UTF-8 character each
  // advance by their own length.
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const size_t end = line.find('m', i);
      // The added semicolon ends the last parameter like the others. An empty one, as in ESC[m,
      // counts as 0, a reset.
      std::string parameters = line.substr(i + 2, end - i - 2) + ";";
      for (size_t start = 0, semi; (semi = parameters.find(';', start)) != std::string::npos; start = semi + 1) {
        const int p = parameters.substr(start, semi - start).empty() ? 0 : std::stoi(parameters.substr(start, semi - start));
        if (p == 0) pen = ShownCell{};
        if (p == 25) pen.blink = false;
        if (p == 5) pen.blink = true;
        if (p >= 30 && p <= 37) pen.foreground = p - 30;
        if (p >= 90 && p <= 97) pen.foreground = p - 90 + 8;
        if (p == 39) pen.foreground = -1;
        if (p >= 40 && p <= 47) pen.background = p - 40;
        if (p == 49) pen.background = -1;
      }
      i = end + 1;
      continue;
    }
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length and the mask keeps its payload bits: E2 96 88 has length 3,
    // so 2, then 0x96, then 0x2588, the full block.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    ShownCell cell = pen;
    cell.glyph = cp;
    cells.push_back(cell);
    i += length;
  }
  return cells;
}

// Returns standard output only. A command that cannot be started gives an empty string, and the
// exit status is dropped.
std::string RunCommand(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
    ::pclose(pipe);
  }
  return output;
}

// A final newline adds no empty line, while empty lines in between are kept, so indexes still
// match screen rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The process id in the socket name gives this test its own tmux server, so kill-server cannot end
// anyone else's sessions. The destructor also runs when an ASSERT leaves the test early.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& program)
      : tmux_("tmux -u -L vorn-test-" + std::to_string(::getpid()) + " ") {
    // An empty configuration keeps the user's tmux settings out, and the pane's 80 by 25 matches
    // the cell buffer.
    RunCommand(tmux_ + "-f /dev/null new-session -d -x 80 -y 25 'env TERM=xterm-256color " + program + "'");
  }
  ~TmuxSession() { RunCommand(tmux_ + "kill-server 2>/dev/null"); }
  // -N keeps trailing spaces; without it, lines ending in blanks would have fewer than 80 cells.
  std::string Capture(const std::string& flags) const { return RunCommand(tmux_ + "capture-pane -p -N " + flags); }
  void SendKeys(const std::string& keys) const { RunCommand(tmux_ + "send-keys " + keys); }

 private:
  std::string tmux_;
};

TEST(ConsoleRendererInTmux, ShowsGlyphsAndColoursOfTheCellBuffer) {
  TmuxSession tmux(VORN_PROGRAM_console_render_demo);
  std::string plain;
  // Waits at most about five seconds, 500 tries of 10 ms, and the captures have no escapes that
  // could split the word.
  for (int tries = 0; tries < 500 && plain.find("status") == std::string::npos; ++tries) {
    ::usleep(10000);
    plain = tmux.Capture("");
  }
  const std::vector<std::string> lines = Lines(tmux.Capture("-e"));
  ASSERT_GE(lines.size(), 25u) << plain;

  VideoBuffer expected;
  testing::FillKnownScreen(expected);
  // Declared outside the row loop because a colour set on one line may still hold on the next.
  ShownCell pen;
  for (int row = 1; row <= kScreenRows; ++row) {
    const std::vector<ShownCell> cells = ParseCapturedLine(lines[row - 1], pen);
    ASSERT_GE(cells.size(), 80u) << "row " << row << ": " << lines[row - 1];
    for (int column = 1; column <= kScreenColumns; ++column) {
      const ShownCell& shown = cells[column - 1];
      const uint8_t attribute = expected.AttrAt(row, column);
      // Attribute 0x1E has colour 6, which maps to 3, plus 8 for brightness: 11, what the parser
      // makes of SGR 93.
      const int foreground = kAnsiColour[attribute & 7] + (attribute & 8);
      EXPECT_EQ(shown.glyph, Cp437Glyph(expected.CharAt(row, column))) << row << "," << column;
      if (expected.CharAt(row, column) == ' ' && attribute == 0x07) continue;  // tmux may show plain blanks uncoloured
      EXPECT_EQ(shown.foreground, foreground) << row << "," << column;
      EXPECT_EQ(shown.background, kAnsiColour[(attribute >> 4) & 7]) << row << "," << column;
      EXPECT_EQ(shown.blink, (attribute & 0x80) != 0) << row << "," << column;
    }
  }
  // tmux counts the cursor from 0, so "9,4" is row 10, column 5 in the loop's terms.
  const std::string cursor = RunCommand("tmux -L vorn-test-" + std::to_string(::getpid()) +
                                 " display-message -p '#{cursor_y},#{cursor_x}'");
  EXPECT_EQ(cursor, "9,4\n");
  tmux.SendKeys("q");
}

}  // namespace
}  // namespace vorn
