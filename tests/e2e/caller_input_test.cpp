// Whatever a caller sends, at the title, the menu and the form: every byte
// value, long bursts, and sequences that look like the sysop's Alt keys.
// Nothing crashes, no sysop power is reached, and the door still answers.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr char kCr = '\r';

std::string EveryByte(bool withCr) {
  std::string bytes;
  for (int b = 0; b < 256; ++b)
    if (withCr || b != kCr) bytes += static_cast<char>(b);
  return bytes;
}

// ESC + the letter a terminal sends for Alt, and NUL + a byte as a PC sends extended keys.
std::string AltLookalikes() {
  std::string bytes;
  for (char key : std::string("hxjcr-=HXJCR")) bytes += std::string("\x1b") + key;
  for (int b = 0; b < 256; ++b)
    if (b != kCr) bytes += std::string(1, '\0') + static_cast<char>(b);
  return bytes;
}

std::string Burst(size_t size) {
  std::mt19937 random(1234);
  std::string bytes;
  while (bytes.size() < size) {
    const char b = static_cast<char>(random() & 0xFF);
    if (b != kCr) bytes += b;
  }
  return bytes;
}

int MinutesLeftShown(DoorSession& door) {
  const std::string status = door.Console().Row(25);
  return status.size() > 71 ? std::atoi(status.substr(71).c_str()) : -1;
}

void ExpectNoSysopPowerReached(DoorSession& door) {
  ASSERT_TRUE(door.Line().Quiet(Milliseconds(500))) << door.Describe();
  EXPECT_TRUE(door.Running()) << door.Describe();
  const std::string status = door.Console().Row(25);
  EXPECT_NE(status.find("John Caller"), std::string::npos) << status;  // no hang-up or return notice
  const int minutes = MinutesLeftShown(door);
  EXPECT_TRUE(minutes == 30 || minutes == 29) << status;                // no time added or taken
  for (const char* banner : {"Sysop Chat Mode", "shelled to DOS", "Sysop DOS Shell", "Hanging Up"}) {
    EXPECT_FALSE(door.Caller().Shows(banner)) << banner;
    EXPECT_FALSE(door.Console().Shows(banner)) << banner;
  }
}

std::string Barrage(bool withCr) { return EveryByte(withCr) + AltLookalikes() + Burst(64 * 1024) + AltLookalikes(); }

class CallerInputTest : public ::testing::Test {
 protected:
  DoorDirectory directory_;
};

TEST_F(CallerInputTest, AtTheTitleOnlyCrGoesOn) {
  DoorSession door(directory_);
  ASSERT_TRUE(door.Line().WaitForBytesSince(0, "LWARRICKST") && door.ScreenFileShown("VORN.ANS", 0))
      << door.Describe();
  const size_t mark = door.Received();
  door.CallerTypes(Barrage(false));
  ExpectNoSysopPowerReached(door);
  EXPECT_EQ(door.Line().Received().find("QUIT THE VORN SIGN-UP", mark), std::string::npos);
  door.CallerTypes("\r");
  EXPECT_TRUE(door.MenuShownSince(mark)) << door.Describe();
}

// The lit item is the one drawn bright white on blue.
int LitMenuItem(DoorSession& door) {
  for (int item = 1; item <= 4; ++item)
    if (door.Caller().BackgroundAt(6 + item, 28) == 4) return item;
  return 0;
}

TEST_F(CallerInputTest, AtTheMenuTheHighlightStillMovesAndQuitWorks) {
  DoorSession door(directory_);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  door.CallerTypes(Barrage(false));
  ExpectNoSysopPowerReached(door);
  ASSERT_NE(LitMenuItem(door), 0) << door.Describe();
  while (LitMenuItem(door) != 4) {
    const int lit = LitMenuItem(door);
    door.CallerTypes("2");
    ASSERT_TRUE(door.Line().PumpUntil([&] { return LitMenuItem(door) == lit % 4 + 1; })) << door.Describe();
  }
  door.CallerTypes("\r");
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_TRUE(door.LineSettingsRestored());
  EXPECT_TRUE(door.ConsoleSettingsRestored());
}

TEST_F(CallerInputTest, InTheFormEveryByteIsTextAndTheEntryIsStillSaved) {
  DoorSession door(directory_);
  ASSERT_TRUE(door.ReachForm()) << door.Describe();
  door.CallerTypes(Barrage(true));  // its one CR ends the first field
  ExpectNoSysopPowerReached(door);
  door.CallerTypes("\r\r");
  EXPECT_TRUE(door.CallerSees("Registration Information Saved")) << door.Describe();
  const std::string list = directory_.Read("PLAYERS.LST");
  size_t lines = 0;
  for (size_t at = 0; (at = list.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 3u) << list.size();
}

// Telnet clients and terminals end a line with CR LF or CR NUL: one Enter
// at the menu and in every field, and the entry holds only what was typed.
TEST_F(CallerInputTest, CrLfAndCrNulAreOneEnterAtTheMenuAndInTheForm) {
  for (const std::string& enter : {std::string("\r\n"), std::string("\r\0", 2)}) {
    SCOPED_TRACE(enter == "\r\n" ? "CR LF" : "CR NUL");
    DoorDirectory directory;
    DoorSession door(directory, {ConsoleKind::kHeadless, "DOOR.SYS", DoorSys("John Caller", "30")});
    ASSERT_TRUE(door.ReachMenu()) << door.Describe();
    size_t mark = door.Received();
    door.CallerTypes(enter);
    ASSERT_TRUE(door.ScreenFileShown("Sign.Ans", mark) && door.Line().WaitForBytesSince(mark, "\x1b[25D"))
        << door.Describe();
    door.CallerTypes("Ann Player" + enter + "Ann Real" + enter + "Annville" + enter);
    ASSERT_TRUE(door.CallerSees("Registration Information Saved")) << door.Describe();
    EXPECT_EQ(directory.Read("PLAYERS.LST"), "Ann Player\r\nAnn Real\r\nAnnville\r\n");
    mark = door.Received();
    ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
    door.CallerTypes("8" + enter);
    EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  }
}

}  // namespace
}  // namespace vorn::e2e
