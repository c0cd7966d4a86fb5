// The renderer's frames as bytes: attributes as SGR at each colour depth,
// a first frame that draws everything, later frames with only what changed.
#include <gtest/gtest.h>

#include "platform/posix/console/ConsoleRenderer.h"

namespace vorn {
namespace {

// Pins the renderer's output byte for byte, from the colour sequence of a single attribute up to
// whole frames. A renderer remembers what it last drew, so the order of AppendFrame, Invalidate
// and SetTerminalSize calls decides whether a frame is full, partial or empty. In an attribute the
// low four bits are the foreground, the next three the background and the top bit blink: 0x1F
// gives 97 and 44 with sixteen colours, while with eight the brightness becomes bold, 1;37.
TEST(ConsoleRenderer, AttributesAsTerminalColours) {
  struct Case {
    uint8_t attribute;
    ColourDepth depth;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, ColourDepth::kSixteenColours, "\x1b[0;37;40m"},
      {0x1F, ColourDepth::kSixteenColours, "\x1b[0;97;44m"},
      {0x4E, ColourDepth::kSixteenColours, "\x1b[0;93;41m"},
      {0x8C, ColourDepth::kSixteenColours, "\x1b[0;91;40;5m"},
      {0x1F, ColourDepth::kEightColours, "\x1b[0;1;37;44m"},
      {0x03, ColourDepth::kEightColours, "\x1b[0;36;40m"},
      {0x70, ColourDepth::kMonochrome, "\x1b[0;7m"},
      {0x0F, ColourDepth::kMonochrome, "\x1b[0;1m"},
      {0x01, ColourDepth::kMonochrome, "\x1b[0;4m"},
      {0x87, ColourDepth::kMonochrome, "\x1b[0;5m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleRenderer::AttributeSequence(c.attribute, c.depth), c.sgr) << int{c.attribute};
  }
}

TEST(ConsoleRenderer, OnlyChangedCellsAreRedrawn) {
  ConsoleRenderer renderer(ColourDepth::kSixteenColours);
  VideoBuffer video;
  BlankRows(video, 1, kScreenRows, 7);
  Text first;
  renderer.AppendFrame(video, 0, 0, first);
  EXPECT_NE(first.find("\x1b[2J"), Text::npos);
  EXPECT_GE(first.size(), static_cast<size_t>(kScreenRows * kScreenColumns));

  // Each frame goes into a fresh Text because AppendFrame adds to what is there; an old frame left
  // in it would hide an empty result.
  Text unchanged;
  renderer.AppendFrame(video, 0, 0, unchanged);
  EXPECT_EQ(unchanged, "");

  // WriteVideo counts rows and columns from 1 and AppendFrame's cursor counts from 0, so text at
  // 3,5 is addressed as 3;5H but cursor 3,7 as 4;8H. Attribute 0x1C is bright red on blue, hence
  // 91;44.
  WriteVideo(video, "\x01\xDB", 3, 5, 0x1C);
  Text changed;
  renderer.AppendFrame(video, 3, 7, changed);
  EXPECT_EQ(changed, "\x1b[?25l\x1b[3;5H\x1b[0;91;44m\xE2\x98\xBA\xE2\x96\x88\x1b[4;8H\x1b[?25h");

  Text cursorOnly;
  renderer.AppendFrame(video, 0, 0, cursorOnly);
  EXPECT_EQ(cursorOnly, "\x1b[?25l\x1b[1;1H\x1b[?25h");

  // The buffer is the same as in the frame before, so only the forgotten screen state can bring
  // the clear and the full redraw back.
  renderer.Invalidate();
  Text again;
  renderer.AppendFrame(video, 0, 0, again);
  EXPECT_NE(again.find("\x1b[2J"), Text::npos);
}

TEST(ConsoleRenderer, ASmallerTerminalGetsWhatFitsAboveASizeNotice) {
  ConsoleRenderer renderer(ColourDepth::kSixteenColours);
  // Rows come first here, but the notice names columns first. It takes row 10, leaving nine rows
  // for cells.
  renderer.SetTerminalSize(10, 60);
  VideoBuffer video;
  BlankRows(video, 1, kScreenRows, 7);
  WriteVideo(video, "far", 20, 50, 7);
  // Columns 58 to 61 are written and the terminal ends at 60, so just the final letter is lost.
  WriteVideo(video, "wide", 2, 58, 7);
  Text frame;
  renderer.AppendFrame(video, 24, 79, frame);
  EXPECT_EQ(frame.find("far"), Text::npos);
  EXPECT_NE(frame.find("wid"), Text::npos);
  EXPECT_EQ(frame.find("wide"), Text::npos);
  EXPECT_NE(frame.find("\x1b[10;1H\x1b[0mConsole is 60 x 10: the door needs 80 x 25"), Text::npos);
  EXPECT_EQ(frame.find("\x1b[10;", frame.find("80 x 25")), Text::npos);  // no cell drawn over the notice
  EXPECT_NE(frame.find("\x1b[9;60H\x1b[?25h"), Text::npos);           // the cursor kept above it

  Text narrow;
  renderer.SetTerminalSize(30, 20);
  renderer.AppendFrame(video, 0, 0, narrow);
  EXPECT_NE(narrow.find("\x1b[30;1H\x1b[0mConsole is 20 x 30: "), Text::npos);
  // "Console is 20 x 30: " is exactly 20 characters long, so the next letter is the first one cut.
  EXPECT_EQ(narrow.find("Console is 20 x 30: t"), Text::npos);  // cut to the terminal's width
  EXPECT_NE(narrow.find("\x1b[25;1H"), Text::npos);             // all 25 rows fit above it
}

TEST(ConsoleRenderer, AResizeToAFittingTerminalRedrawsWithoutNotice) {
  ConsoleRenderer renderer(ColourDepth::kSixteenColours);
  VideoBuffer video;
  BlankRows(video, 1, kScreenRows, 7);
  WriteVideo(video, "bottom", 25, 1, 7);
  Text small;
  renderer.SetTerminalSize(20, 70);
  renderer.AppendFrame(video, 0, 0, small);
  EXPECT_EQ(small.find("bottom"), Text::npos);
  // The second size follows one that already fitted, which shows that a resize alone forces a full
  // redraw.
  for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{50, 132}}) {
    renderer.SetTerminalSize(rows, columns);
    Text full;
    renderer.AppendFrame(video, 0, 0, full);
    EXPECT_NE(full.find("\x1b[2J"), Text::npos) << rows;
    EXPECT_NE(full.find("\x1b[25;1Hbottom"), Text::npos) << rows;
    EXPECT_EQ(full.find("Console is"), Text::npos) << rows;
  }
}

}  // namespace
}  // namespace vorn
