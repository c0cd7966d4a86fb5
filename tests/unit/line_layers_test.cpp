// The layers together on one line: the protocol outermost on the wire, the
// character set inside it, the terminal kind next to the door; with none,
// nothing changes.
#include <gtest/gtest.h>

#include "platform/line/LineLayers.h"

namespace vorn {
namespace {

using namespace std::string_literals;

TEST(LineLayersTest, WithoutLayersEveryByteCrossesAsItIs) {
  Text all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  LineLayers line;
  EXPECT_EQ(line.Open(), "");
  Text wire, data, replies;
  line.Encode(all, wire);
  line.Decode(all, data, replies);
  EXPECT_EQ(wire, all);
  EXPECT_EQ(data, all);
  EXPECT_EQ(replies, "");
}

TEST(LineLayersTest, TelnetCarriesUtf8BothWays) {
  LineLayers line({"telnet", LineSetTo(LineCharset::kUtf8, LineInput::kAsOutput, LineTerminal::kBbs)});
  EXPECT_EQ(line.Open(), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"s);
  Text wire;
  line.Encode("\xdb" "A\xff", wire);
  EXPECT_EQ(wire, "\xe2\x96\x88" "A\xc2\xa0");
  // A letter whose two bytes a telnet command separates, and a request.
  Text data, replies;
  line.Decode("M\xc3\xff\xf1\xbcller\xff\xfd\x18", data, replies);
  EXPECT_EQ(data, "M\x81ller");
  EXPECT_EQ(replies, "\xff\xfc\x18");
}

TEST(LineLayersTest, TelnetAloneLeavesCp437AsItIs) {
  LineLayers line({"telnet", LineSetTo(LineCharset::kCp437, LineInput::kAsOutput, LineTerminal::kBbs)});
  Text wire, data, replies;
  line.Encode("\xdb\xff", wire);
  line.Decode("\x81\xff\xff", data, replies);
  EXPECT_EQ(wire, "\xdb\xff\xff");
  EXPECT_EQ(data, "\x81\xff");
}

TEST(LineLayersTest, AllThreeInTheirOrder) {
  LineLayers line({"telnet", LineSetTo(LineCharset::kUtf8, LineInput::kAsOutput, LineTerminal::kVt)});
  Text wire;
  line.Encode("\f\xdb\xff", wire);  // the clear made by the terminal layer, the glyphs by the charset, then telnet
  EXPECT_EQ(wire, "\x1b[0;36;40m\x1b[2J\x1b[H\xe2\x96\x88\xc2\xa0");
  Text data, replies;
  line.Decode("\n\xc3\xff\xf1\xbc\r", data, replies);
  EXPECT_EQ(data, "\n\x81\r") << "with telnet on the line an LF is no Enter";
}

// A protocol's commands must pass its decoder even when input is flushed;
// the other layers' need not.
TEST(LineLayersTest, OnlyAProtocolDecodesEverything) {
  EXPECT_TRUE(LineLayers({"telnet", LineSetTo(LineCharset::kCp437, LineInput::kAsOutput, LineTerminal::kBbs)}).DecodesEverything());
  EXPECT_FALSE(LineLayers({"raw", LineSetTo(LineCharset::kUtf8, LineInput::kAuto, LineTerminal::kVt)}).DecodesEverything());
  EXPECT_FALSE(LineLayers({"raw", LineSetTo(LineCharset::kCp437, LineInput::kAsOutput, LineTerminal::kBbs)}).Active());
}

// With nothing set, the layers ask what the caller's terminal is, and the
// line is settled on what they report: the probe's answers where they came,
// telnet's terminal type and window size where the probe was silent.
TEST(LineLayersTest, TheSettledLineIsChosenOnTheReports) {
  const struct {
    const char* terminal;
    Text answers;
    const char* chosen;
    Text clear;  // the door's FF as the caller gets it
  } cases[] = {
      {"the probe silent, a VT named", "\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x64\x00\x1e\xff\xf0\xff\xfa\x18\x00XTERM\xff\xf0"s,
       "vt utf8 auto-input 100x30 xterm", "\x1b[0;36;40m\x1b[2J\x1b[H"},
      {"the probe measures a BBS terminal", "\x1b[1;4R\x1b[1;1R\x1b[25;80R\xff\xfa\x18\x00xterm\xff\xf0"s,
       "bbs cp437 80x25 xterm", "\f"},
      {"nothing answers", "", "bbs cp437", "\f"},
  };
  for (const auto& c : cases) {
    LineLayers line({"telnet", LineDefaults{}});
    line.Open();
    Text asks;
    line.Ask(asks);
    EXPECT_TRUE(asks.starts_with("\xff\xfd\x18\xff\xfd\x1f\xff\xfa\x18\x01\xff\xf0"s)) << c.terminal;
    EXPECT_NE(asks.find(ProbeRequest()), Text::npos) << c.terminal;
    Text data, replies;
    line.Decode(c.answers, data, replies);
    line.Settle();
    EXPECT_EQ(line.Description(), c.chosen) << c.terminal;
    EXPECT_FALSE(line.LoneLineFeedIsEnter()) << "telnet sends Enter as CR LF";
    Text wire;
    line.Encode("\f", wire);
    EXPECT_EQ(wire, c.clear) << c.terminal;
    EXPECT_EQ(data, "") << c.terminal;
    EXPECT_EQ(replies, "") << c.terminal;
  }
}

}  // namespace
}  // namespace vorn
