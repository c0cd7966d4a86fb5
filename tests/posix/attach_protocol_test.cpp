// The attached console's frames: encoded and decoded whole and split at
// every byte, screen updates that bring a copy up to date, and payloads that
// break their type's rules.
#include <gtest/gtest.h>

#include <vector>

#include "platform/attach/AttachProtocol.h"

namespace vorn::attach {
namespace {

// Feeds the bytes in pieces to one decoder and drains it after each piece, so a frame cut between
// two pieces has to be kept inside the decoder until its rest arrives. The last piece is shorter
// when the size does not divide evenly, as substr stops at the end. A piece of 0 would loop
// forever on a non-empty stream.
std::vector<Frame> DecodeAll(TextView bytes, size_t piece) {
  FrameDecoder decoder;
  std::vector<Frame> frames;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Feed(bytes.substr(at, piece));
    while (auto frame = decoder.Next()) frames.push_back(*frame);
  }
  EXPECT_FALSE(decoder.Broken());
  return frames;
}

// The common starting screen: with each row blanked in attribute 7, whatever a case changes
// afterwards is the whole difference between two models.
ScreenModel Blank() {
  ScreenModel model;
  BlankRows(model.video, 1, kScreenRows, 7);
  return model;
}

TEST(AttachProtocol, FramesSurviveAnySplit) {
  Text stream;
  AppendHello(Type::kHello, stream);
  AppendKey({-35, true}, stream);
  AppendKey({97, false}, stream);
  AppendWindowSize({30, 100}, stream);
  // Ten bytes more than one payload holds, so this one call yields two frames, a full one at index
  // 4 and ten bytes at index 5. That is why nine appends give ten frames, and why later frames sit
  // one index higher than their call.
  AppendShellBytes(Type::kShellInput, Text(kMaxPayloadBytes + 10, 'x'), stream);
  AppendCallEnded(" Returning to BBS...", stream);
  AppendFrame(Type::kShellEnd, "", stream);
  AppendHelloWithTerminal(16, stream);
  AppendFrame(Type::kLeaving, "", stream);
  // Pieces of one byte cut every header and payload at each possible place; the stream's own size
  // delivers all ten frames in a single feed.
  for (const size_t piece : {size_t{1}, size_t{2}, size_t{7}, stream.size()}) {
    const std::vector<Frame> frames = DecodeAll(stream, piece);
    ASSERT_EQ(frames.size(), 10u) << "piece " << piece;
    EXPECT_EQ(HelloVersion(frames[0]), kProtocolVersion);
    EXPECT_FALSE(HelloColours(frames[0]).has_value()) << "a hello that passes no terminal";
    EXPECT_EQ(HelloVersion(frames[8]), kProtocolVersion);
    EXPECT_EQ(HelloColours(frames[8]), 16);
    EXPECT_EQ(frames[9].type, Type::kLeaving);
    EXPECT_EQ(KeyOf(frames[1])->value, -35);
    EXPECT_TRUE(KeyOf(frames[1])->alt);
    EXPECT_EQ(KeyOf(frames[2])->value, 97);
    EXPECT_FALSE(KeyOf(frames[2])->alt);
    EXPECT_EQ(WindowSizeOf(frames[3])->rows, 30);
    EXPECT_EQ(WindowSizeOf(frames[3])->columns, 100);
    EXPECT_EQ(frames[4].payload.size(), kMaxPayloadBytes);
    EXPECT_EQ(frames[5].payload, "xxxxxxxxxx");
    EXPECT_EQ(frames[6].payload, " Returning to BBS...");
    EXPECT_EQ(frames[7].type, Type::kShellEnd);
  }
}

// Each case changes a blank screen, encodes the difference as one frame and applies it to a second
// copy of the old screen. The expected type pins the encoder's choice between runs of changed
// cells and a full screen.
TEST(AttachProtocol, UpdatesBringTheCopyUpToDate) {
  struct Case {
    const char* name;
    void (*change)(ScreenModel&);
    Type expected;
  };
  const Case cases[] = {
      {"cursor only", [](ScreenModel& m) { m.cursorRow = 4, m.cursorColumn = 79; }, Type::kCells},
      {"one cell", [](ScreenModel& m) { WriteVideo(m.video, "A", 1, 1, 0x1F); }, Type::kCells},
      {"last cell", [](ScreenModel& m) { WriteVideo(m.video, "Z", 25, 80, 0x4E); }, Type::kCells},
      {"cells with gaps",
       [](ScreenModel& m) {
         // Gaps of 2 and 26 unchanged cells on row 3; few enough cells change that runs stay far
         // smaller than a full screen.
         WriteVideo(m.video, "a", 3, 10, 7), WriteVideo(m.video, "b", 3, 13, 7), WriteVideo(m.video, "c", 3, 40, 7);
       },
       Type::kCells},
      {"every other cell",
       [](ScreenModel& m) {
         // Changes 1000 separate cells. A run costs 4 header bytes plus 2 per cell, so single-cell
         // runs need 6000 bytes, and even one run across the gaps needs 4 + 2 * 1999 = 4002, plus
         // 2 for the cursor. A full screen takes 2 + 4000 = 4002 in all, so it wins.
         for (int cell = 0; cell < kCellCount; cell += 2) m.video.bytes[2 * cell] = 'x';
       },
       Type::kScreen},
      {"whole screen", [](ScreenModel& m) { BlankRows(m.video, 1, kScreenRows, 0x17); }, Type::kScreen},
  };
  for (const Case& c : cases) {
    const ScreenModel before = Blank();
    ScreenModel after = before;
    c.change(after);
    Text bytes;
    AppendScreenUpdate(before, after, false, bytes);
    const std::vector<Frame> frames = DecodeAll(bytes, bytes.size());
    ASSERT_EQ(frames.size(), 1u) << c.name;
    EXPECT_EQ(frames[0].type, c.expected) << c.name;
    // An update holds differences, so it must be applied to the same state it was computed from.
    ScreenModel copy = before;
    ASSERT_TRUE(ApplyScreenUpdate(frames[0], copy)) << c.name;
    EXPECT_EQ(copy.video.bytes, after.video.bytes) << c.name;
    EXPECT_EQ(copy.cursorRow, after.cursorRow) << c.name;
    EXPECT_EQ(copy.cursorColumn, after.cursorColumn) << c.name;
  }
}

TEST(AttachProtocol, ABrokenHeaderBreaksTheStream) {
  // A header is a type byte and a two-byte length, high byte first. This length is one over the
  // limit, and no payload follows: the header alone must break the stream, without waiting for
  // more bytes.
  const Text tooLong = Text("\x03", 1) + static_cast<char>((kMaxPayloadBytes + 1) >> 8) +
                       static_cast<char>((kMaxPayloadBytes + 1) & 0xFF);
  // The sizes are given explicitly because these strings contain zero bytes, at which a plain
  // literal would end.
  for (const Text& bytes : {tooLong, Text("\x00\x00\x00", 3), Text("\x7f\x00\x01x", 4), Text("\x0f\x00\x00", 3)}) {
    FrameDecoder decoder;
    decoder.Feed(bytes);
    EXPECT_FALSE(decoder.Next().has_value());
    EXPECT_TRUE(decoder.Broken());
    Text hello;
    AppendHello(Type::kHello, hello);
    decoder.Feed(hello);
    EXPECT_FALSE(decoder.Next().has_value()) << "nothing is read after a broken frame";
  }
}

TEST(AttachProtocol, PayloadsThatBreakTheirRules) {
  const ScreenModel blank = Blank();
  // Payload layout: cursor row and column, counted from 0, then runs of a two-byte first cell, a
  // two-byte count and two bytes per cell.
  const auto cells = [](TextView cursorAndRuns) { return Frame{Type::kCells, Text(cursorAndRuns)}; };
  const Frame badScreens[] = {
      cells(Text("\x19\x00", 2)),                  // row 25 of 0..24
      cells(Text("\x00\x50", 2)),                  // column 80
      cells(Text("\x00", 1)),                      // no cursor
      cells(Text("\x00\x00\x00\x00\x00\x00", 6)),  // a run of no cells
      cells(Text("\x00\x00\x07\xcf\x00\x02", 6) + "aAbB"),  // cells 1999 and 2000
      cells(Text("\x00\x00\x00\x00\x00\x02", 6) + "aAb"),   // a run cut short
      cells(Text("\x00\x00\x00\x00", 4)),                   // a run header cut short
      {Type::kScreen, Text(2 + 2 * kCellCount - 1, '\0')},  // a screen a byte short
      {Type::kKey, Text("\x00\x00\x00\x00", 4)},            // not a screen update
  };
  for (const Frame& frame : badScreens) {
    ScreenModel model = blank;
    EXPECT_FALSE(ApplyScreenUpdate(frame, model));
    // A refused update must leave the cells as they were, even where part of it was usable: in the
    // run from 0x07CF = 1999, the first cell still lies on the screen.
    EXPECT_EQ(model.video.bytes, blank.video.bytes);
  }
  // A key is a two-byte value, here 0x0061 = 97, and an Alt flag that may be 0 or 1.
  EXPECT_FALSE(KeyOf({Type::kKey, Text("\x00\x61\x02", 3)}).has_value());  // Alt flag 2
  EXPECT_FALSE(KeyOf({Type::kKey, Text("\x00\x61", 2)}).has_value());
  EXPECT_FALSE(KeyOf({Type::kShellInput, Text("\x00\x61\x00", 3)}).has_value());
  EXPECT_FALSE(WindowSizeOf({Type::kWindowSize, Text("\x00\x00\x00\x50", 4)}).has_value());  // no rows
  EXPECT_FALSE(WindowSizeOf({Type::kWindowSize, Text("\x03\xe9\x00\x50", 4)}).has_value());  // 1001 rows
  EXPECT_FALSE(HelloVersion({Type::kHello, Text("VORM\x01", 5)}).has_value());
  EXPECT_FALSE(HelloVersion({Type::kHello, Text("VORN", 4)}).has_value());
  EXPECT_FALSE(HelloVersion({Type::kKey, Text("VORN\x01", 5)}).has_value());
  EXPECT_FALSE(HelloVersion({Type::kWelcome, Text("VORN\x02\x10", 6)}).has_value()) << "colours only in a hello";
  // One byte too many after the version and the colours.
  EXPECT_FALSE(HelloColours({Type::kHello, Text("VORN\x02\x10\x10", 7)}).has_value());
}

// A who request is a hello of its own type; the listing comes back whole,
// negative minutes and CP437 bytes included, its texts bounded.
TEST(AttachProtocol, WhoAndItsListing) {
  Text who;
  AppendHello(Type::kWho, who);
  const std::vector<Frame> asked = DecodeAll(who, 2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].type, Type::kWho);
  EXPECT_EQ(HelloVersion(asked[0]), kProtocolVersion);

  for (const CallListing& listing :
       {CallListing{"5", "J\x81rgen", CallPlace::kShell, -3, 61, 2, 17, "vt utf8 auto-input 80x24"},
        CallListing{"", "", CallPlace::kTitle, 0, 0, 0, 0, ""},
        CallListing{"12", "Ida", CallPlace::kMenu, 9, 1 << 20, 1, 1 << 20, "bbs cp437 80x25"},
        CallListing{Text(100, 'n'), Text(100, 'c'), CallPlace::kForm, 1 << 30, 7, 300, 5, Text(100, 't')}}) {
    Text bytes;
    AppendListing(listing, bytes);
    const std::vector<Frame> frames = DecodeAll(bytes, 3);
    ASSERT_EQ(frames.size(), 1u);
    const auto read = ListingOf(frames[0]);
    ASSERT_TRUE(read.has_value());
    CallListing expected = listing;
    // Taking the smaller size matters: a bare resize would pad short texts with zero bytes.
    expected.node.resize(std::min(expected.node.size(), kMaxListingText));
    expected.caller.resize(std::min(expected.caller.size(), kMaxListingText));
    expected.terminal.resize(std::min(expected.terminal.size(), kMaxListingText));
    // The watchers travel in one byte, so 300 arrives as 255.
    expected.watchers = std::min(expected.watchers, 255);
    EXPECT_EQ(*read, expected);
  }
  const Text head = "\x01" + Text(1, '\0') + Text(12, '\0');  // place, watchers, left, on and idle
  EXPECT_FALSE(ListingOf({Type::kListing, "\x07" + Text(13, '\0') + Text(2, '\0')}).has_value());  // place 7
  // The node's length byte promises five bytes and two follow. The literal is split because \x05
  // would otherwise take the hex digits a and b into the escape.
  EXPECT_FALSE(ListingOf({Type::kListing, head + "\x05" "ab"}).has_value());                        // node cut
  EXPECT_FALSE(ListingOf({Type::kListing, head}).has_value());                                       // too short
  EXPECT_FALSE(ListingOf({Type::kListing, head + "\x01" "5"}).has_value());                         // no terminal
  EXPECT_FALSE(ListingOf({Type::kListing, head + Text(1, '\0') + "\x04" "vt"}).has_value());        // terminal cut
  EXPECT_FALSE(ListingOf({Type::kCallEnded, Text(16, '\0')}).has_value());
  // Version 2's listing, without the idle minutes and the terminal, had a type of its own: it is never misread as this one.
  EXPECT_FALSE(ListingOf({static_cast<Type>(23), "\x01" + Text(1, '\0') + Text(8, '\0') + "\x01" "5Anna"}).has_value());
}

// Shell bytes spill into a second frame, but an overlong end text is cut: 1000 bytes still give
// one frame.
TEST(AttachProtocol, TheCallEndTextIsBounded) {
  Text bytes;
  AppendCallEnded(Text(1000, 'e'), bytes);
  const std::vector<Frame> frames = DecodeAll(bytes, bytes.size());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].payload.size(), kMaxNoticeBytes);
}

}  // namespace
}  // namespace vorn::attach
