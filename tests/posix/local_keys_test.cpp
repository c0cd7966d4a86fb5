// Local keys as a PC keyboard gives them: the parser over byte tables, then
// the POSIX machine with a PTY as the sysop's console terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "platform/posix/console/LocalKeyParser.h"
#include "platform/posix/PosixMachine.h"
#include "tests/posix/PtyPair.h"

namespace vorn {
namespace {

// The door holds the console in the call's raw mode.
bool InCallMode(const testing::PtyPair& pty) {
  termios mode{};
  return ::tcgetattr(pty.NearFd(), &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

std::vector<int16_t> KeysOf(LocalKeyParser& parser) {
  std::vector<int16_t> keys;
  while (parser.HasKey()) keys.push_back(parser.TakeKey().value);
  return keys;
}

std::vector<int16_t> ParseAll(const std::string& bytes) {
  LocalKeyParser parser;
  parser.Feed(bytes, 0);
  parser.ResolveTimeouts(kLoneEscapeMicros);
  return KeysOf(parser);
}

TEST(LocalKeyParser, BytesToPcKeys) {
  struct Case {
    std::string bytes;
    std::vector<int16_t> keys;
  };
  const Case cases[] = {
      {"a", {97}},
      {"\r\t\x7f\x08", {13, 9, 8, 8}},
      {"\x1b", {27}},
      {"\x1b\x1b", {27, 27}},
      {"\x1b[A\x1b[B\x1b[D\x1b[C", {-72, -80, -75, -77}},
      {"\x1bOA\x1bOH\x1bOF", {-72, -71, -79}},
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~", {-71, -79, -71, -79}},
      {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {-73, -81, -82, -83}},
      {"\x1bOP\x1bOS\x1b[15~\x1b[17~\x1b[21~", {-59, -62, -63, -64, -68}},
      {"\x1b[[A\x1b[[E", {-59, -63}},
      {"\x1b[1;5A", {-72}},
      {"\x1bh\x1bH\x1br\x1bx\x1bj\x1b" "c\x1bq", {-35, -35, -19, -45, -36, -46, -16}},
      {"\x1b-\x1b=\x1b" "1\x1b" "0", {-130, -131, -120, -129}},
      {"\x1b[", {-26}},  // cut off: Alt-[
      {"\x1b ", {27, 32}},
      {"\xc3\xa9\xe2\x96\x88", {0x82, 0xDB}},  // UTF-8 é █ as CP437
      // Glyphs of the control range are no control keys: ☺ is no Ctrl-A, a
      // pasted ♪ no Enter, ⌂ no Backspace; an overlong ESC or CR is no key.
      {"\xe2\x98\xba\xe2\x99\xaa\xe2\x8c\x82" "k", {'k'}},
      {"\xe0\x80\x9b\xc0\x8d\xe0\x80\x8d" "k", {'k'}},
      {"\xc2\x9b" "k", {'k'}},  // a C1 CSI is no key either
      {"\xc3" "a", {97}},                                     // a cut-off character is dropped
      {"\x1b[99~x", {'x'}},                                   // unknown sequences are dropped
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAll(c.bytes), c.keys) << ::testing::PrintToString(c.bytes);
}

TEST(LocalKeyParser, AltKeysAreMarkedAndOthersAreNot) {
  LocalKeyParser parser;
  parser.Feed("\x1bh\x1b[Ah", 0);
  ASSERT_TRUE(parser.HasKey());
  EXPECT_TRUE(parser.TakeKey().alt);
  EXPECT_FALSE(parser.TakeKey().alt);
  EXPECT_FALSE(parser.TakeKey().alt);
}

TEST(LocalKeyParser, EscapeWaitsForWhatFollowsButNotForever) {
  LocalKeyParser parser;
  parser.Feed("\x1b", 1000);
  EXPECT_FALSE(parser.HasKey());
  ASSERT_TRUE(parser.Deadline().has_value());
  EXPECT_EQ(*parser.Deadline(), 1000 + kLoneEscapeMicros);
  parser.Feed("[", 1000 + kLoneEscapeMicros / 2);  // a sequence split across reads
  parser.Feed("A", 1000 + kLoneEscapeMicros - 1);
  EXPECT_EQ(KeysOf(parser), std::vector<int16_t>{-72});

  parser.Feed("\x1b", 5000);
  parser.ResolveTimeouts(5000 + kLoneEscapeMicros - 1);
  EXPECT_FALSE(parser.HasKey());
  parser.Feed("h", 5000 + kLoneEscapeMicros);  // too late to be Alt-H
  EXPECT_EQ(KeysOf(parser), (std::vector<int16_t>{27, 'h'}));
  EXPECT_FALSE(parser.Deadline().has_value());
}

TEST(LocalKeyParser, AFullBufferDropsFurtherKeys) {
  LocalKeyParser parser;
  parser.Feed(std::string(kKeyBufferSize + 10, 'k'), 0);
  EXPECT_EQ(KeysOf(parser).size(), kKeyBufferSize);
}

// The machine with a PTY as its console.
class ConsoleKeys : public ::testing::Test {
 protected:
  ConsoleKeys() {
    ::tcgetattr(pty_.NearFd(), &found_);
    PosixSettings settings;
    settings.console = pty_.NearPath();
    machine_.emplace(settings);
    int16_t irq = 0;
    machine_->SerialOpen(0, irq, 0, 0, 0, 0, 0);
  }

  // Idles as the door does until a key is waiting; false if none comes.
  bool IdleUntilKey() {
    for (int pass = 0; pass < 400; ++pass) {
      if (machine_->LocalKeyWaiting() != 0) return true;
      machine_->GiveUpTimeSlice();
    }
    return false;
  }

  testing::PtyPair pty_;
  termios found_{};
  std::optional<PosixMachine> machine_;
};

TEST_F(ConsoleKeys, ReadBiosKeyValues) {
  ASSERT_TRUE(InCallMode(pty_)) << "the door holds the console";
  EXPECT_EQ(machine_->ReadBiosKey(), 0);
  EXPECT_EQ(machine_->LocalKeyWaiting(), 0);
  pty_.Type("a\r\x7f");
  ASSERT_TRUE(IdleUntilKey());
  EXPECT_EQ(machine_->AltKeyState(), -1);
  EXPECT_EQ(machine_->ReadBiosKey(), 97);
  EXPECT_EQ(machine_->ReadBiosKey(), 13);
  EXPECT_EQ(machine_->ReadBiosKey(), 8);
  EXPECT_EQ(machine_->ReadBiosKey(), 0);

  pty_.Type("\x1b[A");
  ASSERT_TRUE(IdleUntilKey());
  EXPECT_EQ(machine_->AltKeyState(), -1);
  EXPECT_EQ(machine_->ReadBiosKey(), -72);

  pty_.Type("\x1bh");
  ASSERT_TRUE(IdleUntilKey());
  EXPECT_EQ(machine_->AltKeyState(), 0);  // Alt is held while Alt-H is next
  EXPECT_EQ(machine_->LocalKeyWaiting(), -1);
  EXPECT_EQ(machine_->ReadBiosKey(), -35);
  EXPECT_EQ(machine_->AltKeyState(), -1);
}

TEST_F(ConsoleKeys, LoneEscapeArrivesAfterItsWait) {
  pty_.Type("\x1b");
  ASSERT_TRUE(IdleUntilKey());
  EXPECT_EQ(machine_->AltKeyState(), -1);
  EXPECT_EQ(machine_->ReadBiosKey(), 27);
  EXPECT_EQ(machine_->ReadBiosKey(), 0);
}

TEST_F(ConsoleKeys, ConsoleIsRawDuringTheCallAndRestoredAfter) {
  termios during{};
  ::tcgetattr(pty_.NearFd(), &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & ICRNL, 0u);
  machine_->RestoreTerminals();
  machine_->RestoreTerminals();  // a second end changes nothing
  termios after{};
  ::tcgetattr(pty_.NearFd(), &after);
  EXPECT_EQ(after.c_lflag, found_.c_lflag);
  EXPECT_EQ(after.c_iflag, found_.c_iflag);
  EXPECT_EQ(after.c_oflag, found_.c_oflag);
}

TEST_F(ConsoleKeys, ConsoleHangUpLeavesTheDoorHeadless) {
  pty_.CloseFarSide();
  // The console is a local call's only side: its hang-up is the carrier lost.
  for (int pass = 0; pass < 100 && machine_->SerialCarrierLost() == 0; ++pass) machine_->GiveUpTimeSlice();
  EXPECT_NE(machine_->SerialCarrierLost(), 0);
  EXPECT_EQ(machine_->ReadBiosKey(), 0);
  WriteVideo(machine_->Video(), "still drawing", 1, 1, 7);
  machine_->GiveUpTimeSlice();
  EXPECT_EQ(machine_->Video().CharAt(1, 1), 's');  // headless keeps the cell buffer
}

// Keys typed before the door opened its console were meant for what ran
// there before: a whole line and a stray Alt key alike are dropped.
TEST(ConsoleStart, KeysTypedBeforeTheConsoleOpensAreDropped) {
  testing::PtyPair pty;
  pty.Type("ls -l\r\x1bj");
  PosixSettings settings;
  settings.console = pty.NearPath();
  PosixMachine machine(settings);
  int16_t irq = 0;
  machine.SerialOpen(0, irq, 0, 0, 0, 0, 0);
  ASSERT_TRUE(InCallMode(pty)) << "the door holds the console";
  machine.GiveUpTimeSlice();
  EXPECT_EQ(machine.LocalKeyWaiting(), 0);
  pty.Type("x");
  for (int pass = 0; pass < 400 && machine.LocalKeyWaiting() == 0; ++pass) machine.GiveUpTimeSlice();
  EXPECT_EQ(machine.ReadBiosKey(), 'x');  // what comes after is read as ever
}

}  // namespace
}  // namespace vorn
