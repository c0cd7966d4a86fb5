// The telnet layer of the line as tables of bytes: what the client sends,
// the data the door gets and the answers that go back, each case also cut
// in two at every point.
#include <gtest/gtest.h>

#include "platform/line/TelnetProtocol.h"
#include "tests/unit/EveryCut.h"

namespace vorn {
namespace {

using namespace std::string_literals;
using testing::ForEachCut;

const Text kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"s;  // WILL ECHO, WILL SGA, DO SGA
// What a client that takes the offers answers: DO ECHO, DO SGA, WILL SGA.
const Text kAgreement = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03"s;

struct DecodeCase {
  const char* name;
  Text received;  // after the offers went out
  Text data;
  Text replies;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

const DecodeCase kDecodeCases[] = {
    {"data passes", "Ann\r\n\x01\x7f\xfe", "Ann\r\n\x01\x7f\xfe", ""},
    {"CR LF and CR NUL stay data", "a\r\nb\r\0c"s, "a\r\nb\r\0c"s, ""},
    {"IAC IAC is the data byte 255", "a\xff\xff" "b\xff\xff\xff\xff", "a\xff" "b\xff\xff", ""},
    {"the answers to the offers are taken silently", kAgreement + "k", "k", ""},
    {"a second request for what is on is not answered", kAgreement + kAgreement, "", ""},
    {"DO of another option is refused", "\xff\xfd\x18", "", "\xff\xfc\x18"},
    {"WILL of another option is refused", "\xff\xfb\x1f\xff\xfb\x01", "", "\xff\xfe\x1f\xff\xfe\x01"},
    {"each request is answered once", "\xff\xfd\x18\xff\xfd\x18", "", "\xff\xfc\x18\xff\xfc\x18"},
    {"a refusal of what is off is not answered", "\xff\xfe\x18\xff\xfc\x1f", "", ""},
    {"a refused offer needs no answer", "\xff\xfe\x01\xff\xfc\x03", "", ""},
    {"an option turned off is answered, and may come back",
     kAgreement + "\xff\xfc\x03\xff\xfb\x03", "", "\xff\xfe\x03\xff\xfd\x03"},
    {"echo or character mode turned off (line mode) is agreed to and offered again",
     kAgreement + "\xff\xfe\x01\xff\xfe\x03" + kAgreement, "", "\xff\xfc\x01\xff\xfb\x01\xff\xfc\x03\xff\xfb\x03"},
    {"a client that keeps turning echo off is offered it four times more, no more",
     kAgreement + "\xff\xfe\x01\xff\xfd\x01\xff\xfe\x01\xff\xfd\x01\xff\xfe\x01\xff\xfd\x01\xff\xfe\x01"
                  "\xff\xfd\x01\xff\xfe\x01",
     "", "\xff\xfc\x01\xff\xfb\x01\xff\xfc\x01\xff\xfb\x01\xff\xfc\x01\xff\xfb\x01\xff\xfc\x01\xff\xfb\x01"
         "\xff\xfc\x01"},
    {"option 255 is an option", "\xff\xfd\xff" "k", "k", "\xff\xfc\xff"},
    {"BREAK, IP, AYT, AO, EC, EL, NOP, DM, GA do nothing",
     "a\xff\xf3" "b\xff\xf4" "c\xff\xf6" "d\xff\xf5\xff\xf7\xff\xf8\xff\xf1\xff\xf2\xff\xf9" "e", "abcde", ""},
    {"a stray end of subnegotiation and unknown commands are dropped", "a\xff\xf0" "b\xff\xef" "c", "abc", ""},
    {"an IAC before a byte that is no command is a data 255, and the byte data",
     "a\xff\x10" "b\xff\x1b[3~", "a\xff\x10" "b\xff\x1b[3~", ""},
    {"a subnegotiation is consumed whole", "\xff\xfa\x18\x00xterm\xff\xf0k"s, "k", ""},
    {"a doubled 255 inside a subnegotiation does not end it", "\xff\xfa\x18\xff\xff\xf0q\xff\xf0k", "k", ""},
    {"a subnegotiation cut short by a command ends there", "\xff\xfa\x1f\x00P\xff\xfb\x18k"s, "k", "\xff\xfe\x18"},
};

class TelnetDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecodeTest, GivesDataAndAnswersWhereverReadsSplitIt) {
  const DecodeCase& c = GetParam();
  ForEachCut(c.received, [&](std::string_view first, std::string_view second) {
    TelnetProtocol telnet;
    ASSERT_EQ(telnet.Open(), kOffers);
    Text data, replies;
    telnet.Decode(first, data, replies);
    telnet.Decode(second, data, replies);
    EXPECT_EQ(data, c.data) << "cut at " << first.size();
    EXPECT_EQ(replies, c.replies) << "cut at " << first.size();
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetDecodeTest, ::testing::ValuesIn(kDecodeCases));

TEST(TelnetProtocolTest, EncodeDoublesEvery255AndNothingElse) {
  const std::pair<Text, Text> cases[] = {
      {"", ""},
      {"plain \r\n\x1b[0m", "plain \r\n\x1b[0m"},
      {"a\xff" "b", "a\xff\xff" "b"},
      {"\xff\xff", "\xff\xff\xff\xff"},
  };
  for (const auto& [data, wire] : cases) {
    Text out = "kept";
    TelnetProtocol().Encode(data, out);
    EXPECT_EQ(out, "kept" + wire);
  }
}

TEST(TelnetProtocolTest, EveryByteSurvivesEncodingAndDecoding) {
  Text all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  Text wire;
  TelnetProtocol().Encode(all + all, wire);
  TelnetProtocol telnet;
  Text data, replies;
  telnet.Decode(wire, data, replies);
  EXPECT_EQ(data, all + all);
  EXPECT_EQ(replies, "");
}

// Two ends of this protocol answer each other until neither has more to say.
TEST(TelnetProtocolTest, TwoEndsNegotiatingStopAfterTheAnswers) {
  TelnetProtocol door, client;
  Text toClient = door.Open() + "\xff\xfd\x18\xff\xfb\x1f", toDoor = client.Open() + "\xff\xfd\x18";
  int rounds = 0;
  for (; (!toClient.empty() || !toDoor.empty()) && rounds < 10; ++rounds) {
    Text data, fromClient, fromDoor;
    client.Decode(toClient, data, fromClient);
    door.Decode(toDoor, data, fromDoor);
    EXPECT_EQ(data, "");
    toClient = fromDoor;
    toDoor = fromClient;
  }
  EXPECT_LE(rounds, 2);
}

// A client that opens a subnegotiation and never ends it loses what it sent
// for a while, not every key of the call.
TEST(TelnetProtocolTest, ARunawaySubnegotiationEnds) {
  TelnetProtocol telnet;
  Text data, replies;
  telnet.Decode("\xff\xfa\x18", data, replies);
  telnet.Decode(Text(100000, 'x'), data, replies);
  telnet.Decode("key", data, replies);
  EXPECT_TRUE(data.ends_with("xkey")) << data.size();
  EXPECT_LT(data.size(), 100000u);
}

}  // namespace
}  // namespace vorn
