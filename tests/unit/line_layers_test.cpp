// Telnet and the character set together on one line: telnet outermost on the
// wire, the character set next to the door; with neither, nothing changes.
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
  LineLayers line(true, LineCharset::kUtf8);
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
  LineLayers line(true, LineCharset::kCp437);
  Text wire, data, replies;
  line.Encode("\xdb\xff", wire);
  line.Decode("\x81\xff\xff", data, replies);
  EXPECT_EQ(wire, "\xdb\xff\xff");
  EXPECT_EQ(data, "\x81\xff");
}

}  // namespace
}  // namespace vorn
