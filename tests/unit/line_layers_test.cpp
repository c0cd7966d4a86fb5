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

}  // namespace
}  // namespace vorn
