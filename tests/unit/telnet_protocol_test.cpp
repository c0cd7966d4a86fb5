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

// Feeds byte strings to TelnetProtocol objects and compares what comes out. Open() gives the
// offers and Ask() the optional questions, both before the client's bytes are decoded in the table
// tests; Decode() then sorts those bytes into data and replies, and Report() and AwaitsAnswers()
// tell what the questions brought in. An object remembers option states and half-read commands
// between Decode() calls, which is why a split read must give the same result as a whole one.
// Literals holding a NUL carry the s suffix, as a plain literal would end at that NUL.
const Text kOffers = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03"s;  // WILL ECHO, WILL SGA, DO SGA
// What a client that takes the offers answers: DO ECHO, DO SGA, WILL SGA.
const Text kAgreement = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03"s;

// One conversation after Open(): data and replies are the totals over both pieces of received, and
// replies leaves out the offers themselves.
struct DecodeCase {
  const char* name;
  Text received;  // after the offers went out
  Text data;
  Text replies;
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

// In the commands 0xfb is WILL, 0xfc WONT, 0xfd DO and 0xfe DONT. Direction matters: DO ECHO
// accepts the door's offer, but WILL ECHO from the client is refused with DONT. In the echo case
// the client sends DONT ECHO five times; the first four each bring WONT ECHO and a new WILL ECHO,
// the fifth WONT alone, so the two sides cannot go round forever. Literals are split before
// letters such as b, because a hex escape would otherwise swallow them as further digits.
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
  // Each cut gets a new protocol object, because option states and the count of renewed offers
  // would carry over from the cut before.
  ForEachCut(c.received, [&](std::string_view first, std::string_view second) {
    TelnetProtocol telnet;
    // Open() has to come first: with the offers outstanding, the client's DO ECHO is an answer to
    // take silently and not a new request.
    ASSERT_EQ(telnet.Open(), kOffers);
    Text data, replies;
    // Both calls add to the same two strings, so a command begun in the first piece and finished
    // in the second must still come out once.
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
    // The text already in out must survive, which shows that Encode() appends. No Open() is needed
    // before encoding.
    Text out = "kept";
    TelnetProtocol().Encode(data, out);
    EXPECT_EQ(out, "kept" + wire);
  }
}

TEST(TelnetProtocolTest, EveryByteSurvivesEncodingAndDecoding) {
  Text all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  Text wire;
  // Doubling the sequence puts a 255 directly before a 0 as well as at the very end. The wire form
  // is 512 bytes plus one more for each of the two 255s, 514 in all.
  TelnetProtocol().Encode(all + all, wire);
  TelnetProtocol telnet;
  Text data, replies;
  telnet.Decode(wire, data, replies);
  EXPECT_EQ(data, all + all);
  EXPECT_EQ(replies, "");
}

// Asked for the terminal's type and window (a line left to the caller's
// terminal): DO TTYPE, DO NAWS, and TTYPE's request for the name at once.
const Text kAsks = "\xff\xfd\x18\xff\xfd\x1f\xff\xfa\x18\x01\xff\xf0"s;
// WILL for both options answers the two DOs in kAsks, so by itself it calls for no reply.
const Text kWillBoth = "\xff\xfb\x18\xff\xfb\x1f"s;

// The 0 after the option byte means IS, the form that tells a name; a 1 there is the request to
// send it. The name is put in as given, so one containing 255 would need it doubled beforehand.
Text TypeIs(const Text& name) { return "\xff\xfa\x18\x00"s + name + "\xff\xf0"; }
// The sides are width, then height, each with its high byte first: 00 50 00 18 is 80 columns by 24
// rows. A 255 in them has to be doubled by whoever builds the string.
Text WindowIs(const Text& sides) { return "\xff\xfa\x1f"s + sides + "\xff\xf0"; }

// Window holds rows before columns, the reverse of the order on the wire. It is empty both when no
// size was told and when the size told was not accepted.
struct AskedCase {
  const char* name;
  Text received;  // after the offers and the asks went out
  Text replies;
  Text type;
  std::optional<CursorReport> window;  // rows, columns
  bool awaits;                         // an answer may still come
};

void PrintTo(const AskedCase& c, std::ostream* out) { *out << c.name; }

// Awaits turns false once each question has a usable answer or a refusal, so a rejected name or
// size leaves it true. Undoubled, 00 ff ff 00 ff ff is 00 ff 00 ff, a window of 255 by 255. In the
// 1000-column case 03 e8 is thrown out, then 00 84 00 32 gives 132 columns and 50 rows. Names are
// kept in lower case up to 40 bytes. A WILL after WONT brings both DO and the request for the name
// again, as the first request was lost with the refusal.
const AskedCase kAskedCases[] = {
    {"type and window told", kWillBoth + WindowIs("\x00\x50\x00\x18"s) + TypeIs("XTERM-256color"), "",
     "xterm-256color", {{24, 80}}, false},
    {"nothing told yet", kWillBoth, "", "", {}, true},
    {"both refused: nothing to wait for", "\xff\xfc\x18\xff\xfc\x1f", "", "", {}, false},
    {"a side of 255 comes doubled", kWillBoth + WindowIs("\x00\xff\xff\x00\xff\xff"s), "", "", {{255, 255}}, true},
    {"a window of 0 x 0 is unknown", kWillBoth + WindowIs("\x00\x00\x00\x00"s), "", "", {}, true},
    {"65535 x 65535 is ignored", kWillBoth + WindowIs("\xff\xff\xff\xff\xff\xff\xff\xff"s), "", "", {}, true},
    {"1000 columns are ignored, a later size is taken",
     kWillBoth + WindowIs("\x03\xe8\x00\x18"s) + WindowIs("\x00\x84\x00\x32"s), "", "", {{50, 132}}, true},
    {"a window of the wrong length is ignored", kWillBoth + WindowIs("\x00\x50\x00"s), "", "", {}, true},
    {"a name of 40 is kept", kWillBoth + TypeIs(Text(40, 'v')), "", Text(40, 'v'), {}, true},
    {"a name of 41 is none", kWillBoth + TypeIs(Text(41, 'v')), "", "", {}, true},
    {"a name of 300 is none", kWillBoth + TypeIs(Text(300, 'v')), "", "", {}, true},
    {"a name with a control or escape byte is none", kWillBoth + TypeIs("xterm\x1b[2J\r"), "", "", {}, true},
    {"an empty name is none", kWillBoth + TypeIs(""), "", "", {}, true},
    {"the first name told is the one", kWillBoth + TypeIs("ANSI-BBS") + TypeIs("VT100"), "", "ansi-bbs", {}, true},
    {"a name not as IS is ignored", kWillBoth + "\xff\xfa\x18\x01vt100\xff\xf0"s, "", "", {}, true},
    {"a refused option's subnegotiation is not read",
     "\xff\xfc\x18\xff\xfc\x1f"s + TypeIs("xterm") + WindowIs("\x00\x50\x00\x18"s), "", "", {}, false},
    {"turned on again after a refusal, the type is asked for anew", "\xff\xfc\x18\xff\xfb\x18"s,
     "\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0"s, "", {}, true},
};

class TelnetAskedTest : public ::testing::TestWithParam<AskedCase> {};

TEST_P(TelnetAskedTest, ReportsTheTypeAndWindowWhereverReadsSplitThem) {
  const AskedCase& c = GetParam();
  ForEachCut(c.received, [&](std::string_view first, std::string_view second) {
    TelnetProtocol telnet;
    telnet.Open();
    // Ask() follows Open() and precedes the client's bytes; without it the same WILLs would be
    // refused and the answers left unread.
    ASSERT_EQ(telnet.Ask(), kAsks);
    Text data, replies;
    telnet.Decode(first, data, replies);
    // The k added at the end proves that the decoder is back in plain data after the last command,
    // and that no byte of a name or size leaked into the keys.
    telnet.Decode(Text(second) + "k", data, replies);
    EXPECT_EQ(data, "k") << "cut at " << first.size();
    EXPECT_EQ(replies, c.replies) << "cut at " << first.size();
    LineReport report;
    telnet.Report(report);
    EXPECT_EQ(report.terminalType, c.type) << "cut at " << first.size();
    EXPECT_EQ(report.window.has_value(), c.window.has_value()) << "cut at " << first.size();
    // A mismatch is already reported above; this guard keeps the comparison from reading an empty
    // optional.
    if (report.window && c.window) {
      EXPECT_EQ(report.window->row, c.window->row);
      EXPECT_EQ(report.window->column, c.window->column);
    }
    EXPECT_EQ(telnet.AwaitsAnswers(), c.awaits) << "cut at " << first.size();
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetAskedTest, ::testing::ValuesIn(kAskedCases));

// Not asked (a line whose settings are all set), the door refuses both as
// it always did and reads nothing they tell; asked once, it asks no more.
TEST(TelnetProtocolTest, UnaskedTheTypeAndWindowAreRefusedAndUnread) {
  TelnetProtocol telnet;
  telnet.Open();
  Text data, replies;
  telnet.Decode(kWillBoth + TypeIs("xterm") + WindowIs("\x00\x50\x00\x18"s), data, replies);
  // Both WILLs get DONT, and the subnegotiations that follow are consumed without a reply.
  EXPECT_EQ(replies, "\xff\xfe\x18\xff\xfe\x1f"s);
  LineReport report;
  telnet.Report(report);
  EXPECT_EQ(report.terminalType, "");
  EXPECT_FALSE(report.window);
  EXPECT_FALSE(telnet.AwaitsAnswers());
  // An earlier refusal does not block the questions: the first Ask() still gives them in full, the
  // second gives nothing.
  EXPECT_EQ(telnet.Ask(), kAsks) << "asked now, after the refusals";
  EXPECT_EQ(telnet.Ask(), "");
}

// Two ends of this protocol answer each other until neither has more to say.
TEST(TelnetProtocolTest, TwoEndsNegotiatingStopAfterTheAnswers) {
  TelnetProtocol door, client;
  // Both ends send their offers at once, with extra requests for options outside those offers, so
  // that refusals cross on the line as well.
  Text toClient = door.Open() + "\xff\xfd\x18\xff\xfb\x1f", toDoor = client.Open() + "\xff\xfd\x18";
  int rounds = 0;
  // The limit of 10 keeps a negotiation that never settles from hanging the test.
  for (; (!toClient.empty() || !toDoor.empty()) && rounds < 10; ++rounds) {
    Text data, fromClient, fromDoor;
    client.Decode(toClient, data, fromClient);
    door.Decode(toDoor, data, fromDoor);
    EXPECT_EQ(data, "");
    // The replies are swapped in only after both ends have read the current round, as if the
    // messages had passed each other on the way.
    toClient = fromDoor;
    toDoor = fromClient;
  }
  // Round one reads the offers and round two the answers; a third would mean that an answer had
  // itself been answered.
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
  // An x before the key shows that the subnegotiation was given up while the long run was still
  // arriving, not at its end.
  EXPECT_TRUE(data.ends_with("xkey")) << data.size();
  // Fewer bytes than were sent shows that part of the run was swallowed. The exact limit is left
  // open.
  EXPECT_LT(data.size(), 100000u);
}

}  // namespace
}  // namespace vorn
