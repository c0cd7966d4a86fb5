// Registration, the list and the information screen on the simulated
// machine, seen on the caller's terminal, with PLAYERS.LST checked byte for
// byte in a scratch door directory that holds our screen files.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/LocalPause.h"
#include "app/PlayerList.h"
#include "platform/kernel/LinuxKernel.h"
#include "tests/unit/CallerTerminal.h"
#include "tests/unit/DoorHarness.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::CallerTerminal;
using testing::DoorHarness;
using testing::EndOf;
using testing::FileBytes;
using testing::TempDoorDirectory;

constexpr int kNoticeRow = 22;
constexpr TextView kSaved = "Registration Information Saved";
constexpr TextView kNotSaved = "Registration could not be saved - please tell the Sysop";

// A text centred the way CentreText places it on an 80-column row.
int CentredColumn(TextView text) { return (80 - static_cast<int>(text.size())) / 2; }

// An 80-column row holding these texts at these columns, blank elsewhere.
std::string RowWith(std::initializer_list<std::pair<int, TextView>> texts) {
  std::string row(80, ' ');
  for (const auto& [column, text] : texts) row.replace(static_cast<size_t>(column - 1), text.size(), text);
  return row;
}

// The caller types once the form waits for the first field: keys typed while
// a screen file is still being sent are taken by the display and dropped.
void TypeWhenTheFormWaits(SimMachine& sim, TextView typed) {
  sim.OnIdle([typed = Text(typed)](SimMachine& machine) { machine.CallerSends(typed); });
}

// The text from row r, column c on, as the caller's terminal and the sysop's
// copy of it in the cell buffer both show it.
void ExpectOnBothScreens(const CallerTerminal& caller, SimMachine& sim, int row, int column, const std::string& text) {
  const size_t start = static_cast<size_t>(column - 1);
  EXPECT_EQ(caller.Row(row).substr(start, text.size()), text) << "caller's screen, row " << row;
  EXPECT_EQ(sim.RowText(row).substr(start, text.size()), text) << "local screen, row " << row;
}

void ExpectColourOnBothScreens(const CallerTerminal& caller, SimMachine& sim, int row, int column, int colour) {
  EXPECT_EQ(caller.Foreground(row, column), colour) << "caller's screen, row " << row;
  EXPECT_EQ(sim.Video().bytes[VideoBuffer::Offset(row, column) + 1] & 15, colour) << "local screen, row " << row;
}

class PlayerScreens : public ::testing::Test {
 protected:
  PlayerScreens() {
    dir.CopyScreenFiles();
    EXPECT_EQ(door.Start(), std::nullopt);
    Text why;
    EnsurePlayerFile(RealKernel(), why);  // as start-up does
    caller.Feed(door.sim.TakeSent());
  }

  // Runs an action that must return to the menu; what it sent, which the
  // caller's terminal has then shown.
  Text Run(void (*action)(DoorState&)) {
    EXPECT_EQ(EndOf([&] { action(door.door); }), std::nullopt);
    EXPECT_EQ(door.sim.CallerBytesWaiting(), 0u);
    const Text sent = door.sim.TakeSent();
    caller.Feed(sent);
    return sent;
  }

  void Register(TextView typed) {
    TypeWhenTheFormWaits(door.sim, typed);
    Run(RegisterPlayer);
    EXPECT_EQ(door.sim.PendingIdleActions(), 0u);
  }

  // The key that ends the list arrives only once the door waits for it.
  void ViewList() {
    door.sim.OnIdle([](SimMachine& sim) { sim.CallerSends(" "); });
    Run(ShowPlayerList);
    EXPECT_EQ(door.sim.PendingIdleActions(), 0u);
  }

  void ExpectRow(int row, const std::string& text) { ExpectOnBothScreens(caller, door.sim, row, 1, text); }
  void ExpectText(int row, int column, const std::string& text) {
    ExpectOnBothScreens(caller, door.sim, row, column, text);
  }
  void ExpectColour(int row, int column, int colour) { ExpectColourOnBothScreens(caller, door.sim, row, column, colour); }

  TempDoorDirectory dir;
  DoorHarness door;
  CallerTerminal caller;
};

TEST_F(PlayerScreens, ARegistrationIsAppendedConfirmedAndListed) {
  const int64_t start = door.sim.Now();
  door.door.CallerNode = "4";
  Register("Dark Rider\rDR\rSpringfield\r");
  EXPECT_EQ(FileBytes("PLAYERS.LST"), "Dark Rider\r\nDR\r\nSpringfield\r\n");
  EXPECT_EQ(door.sim.Registrations(), (std::vector<RegistrationReport>{{"4", {"Dark Rider", "DR", "Springfield"}}}));
  ExpectRow(kNoticeRow, RowWith({{CentredColumn(kSaved), kSaved}}));
  ExpectColour(kNoticeRow, CentredColumn(kSaved), 15);
  ExpectColour(12, 15, 11);
  ExpectText(12, 15, "Dark Rider" + std::string(15, ' '));
  ExpectText(14, 23, "DR" + std::string(14, ' '));
  ExpectText(16, 26, "Springfield" + std::string(6, ' '));
  EXPECT_GE(door.sim.Now() - start, kTwoSecondsInTicks);

  ViewList();
  ExpectRow(6, RowWith({{1, "Dark Rider"}, {28, "DR"}, {56, "Springfield"}}));
  ExpectColour(6, 56, 15);
  ExpectRow(7, RowWith({}));
}

TEST_F(PlayerScreens, ACommaInATypedTextShiftsTheFollowingEntries) {
  Register("Smith, John\rJohnny\rLeeds\r");
  Register("Ann\rAnnie\rYork\r");
  Register("Bob\rBobby\rHull\r");
  EXPECT_EQ(FileBytes("PLAYERS.LST"),
            "Smith, John\r\nJohnny\r\nLeeds\r\nAnn\r\nAnnie\r\nYork\r\nBob\r\nBobby\r\nHull\r\n");
  ViewList();
  ExpectRow(6, RowWith({{1, "Smith"}, {28, "John"}, {56, "Johnny"}}));
  ExpectRow(7, RowWith({{1, "Leeds"}, {28, "Ann"}, {56, "Annie"}}));
  ExpectRow(8, RowWith({{1, "York"}, {28, "Bob"}, {56, "Bobby"}}));
  ExpectRow(9, RowWith({}));  // Hull starts an entry the file ends inside
}

TEST_F(PlayerScreens, BlanksTypedAroundATextAreGoneOnReading) {
  Register("   Cid  \r\r  Ely\r");
  EXPECT_EQ(FileBytes("PLAYERS.LST"), "   Cid  \r\n\r\n  Ely\r\n");
  ViewList();
  ExpectRow(6, RowWith({{1, "Cid"}, {56, "Ely"}}));
}

// Codes stored by an older door, or written into the file by hand, would
// drive every later caller's terminal: the list leaves them out and keeps
// the code-page letters, the cent sign 0x9B among them.
TEST_F(PlayerScreens, TheListShowsStoredTextsWithoutControlCodes) {
  dir.Write("PLAYERS.LST", "A\fn\x1b[2Jn\r\n\aAn\x0enie\x7f\r\nY\x9bor\x18k\r\nM\x81ller\r\n\x1b]0;x\a\r\nDublin\r\n");
  door.sim.OnIdle([](SimMachine& sim) { sim.CallerSends(" "); });
  const Text sent = Run(ShowPlayerList);
  const Text listing = FileBytes("Listing.ans");
  const Text entries = sent.substr(sent.find(listing) + listing.size());
  Text bare = entries;
  for (size_t at; (at = bare.find("\x1b[")) != Text::npos;) {  // the door's own cursor and colour codes
    const size_t end = bare.find_first_not_of("0123456789;", at + 2);
    bare.erase(at, end + 1 - at);
  }
  for (const unsigned char c : bare) {
    EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "code " << static_cast<int>(c) << " in " << ::testing::PrintToString(entries);
  }
  ExpectText(6, 1, "An[2Jn");
  ExpectText(6, 28, "Annie");
  EXPECT_EQ(door.sim.RowText(6).substr(55, 5), "Y\x9bork") << "the CP437 terminal draws it as a letter";
  ExpectText(7, 28, "]0;x");
  ExpectText(7, 56, "Dublin");
  EXPECT_NE(entries.find("M\x81ller"), Text::npos) << "0x81 is a letter here, whatever an 8-bit terminal makes of it";
}

TEST_F(PlayerScreens, TheListShowsTheFirstTenEntriesInFileOrder) {
  for (int k = 1; k <= 11; ++k) Register("Player" + std::to_string(k) + "\rN" + std::to_string(k) + "\rC\r");
  ViewList();
  for (int k = 1; k <= 10; ++k) {
    const Text n = std::to_string(k);
    ExpectRow(5 + k, RowWith({{1, "Player" + n}, {28, "N" + n}, {56, "C"}}));
  }
  EXPECT_EQ(caller.Row(16).find("Player11"), std::string::npos);
  EXPECT_EQ(door.sim.RowText(16).find("Player11"), std::string::npos);
}

// Items far longer than the list's columns (written into the file by hand):
// each runs on over the columns after it and stops at the end of its row,
// and nothing more of it goes to the caller.
TEST_F(PlayerScreens, AListEntryIsCutToItsRow) {
  const Text a(300, 'a'), b(300, 'b'), c(300, 'c');
  dir.Write("PLAYERS.LST", a + "\r\n" + b + "\r\n" + c + "\r\nNext\r\nN\r\nC\r\n");
  ViewList();
  ExpectRow(6, std::string(27, 'a') + std::string(28, 'b') + std::string(25, 'c'));
  ExpectRow(7, RowWith({{1, "Next"}, {28, "N"}, {56, "C"}}));
  const Text sent = door.sim.Sent();
  EXPECT_NE(sent.find(Text(80, 'a')), Text::npos);
  EXPECT_EQ(sent.find(Text(81, 'a')), Text::npos);
  EXPECT_NE(sent.find(Text(53, 'b')), Text::npos);
  EXPECT_EQ(sent.find(Text(54, 'b')), Text::npos);
  EXPECT_NE(sent.find(Text(25, 'c')), Text::npos);
  EXPECT_EQ(sent.find(Text(26, 'c')), Text::npos);
}

TEST_F(PlayerScreens, ACallEndingInsideTheFormLeavesNoEntry) {
  TypeWhenTheFormWaits(door.sim, "Ann\rAnnie");
  door.sim.OnIdle([](SimMachine& sim) { sim.DropCarrier(); });
  EXPECT_EQ(EndOf([&] { RegisterPlayer(door.door); }), 0);
  EXPECT_EQ(FileBytes("PLAYERS.LST"), "");
}

// No ClearScreen of its own: the display prompt's form feed comes first.
TEST_F(PlayerScreens, TheInfoScreenIsShownWithoutAClearAndWaitsForAKey) {
  door.sim.OnIdle([](SimMachine& sim) { sim.CallerSends("x"); });
  const Text sent = Run(ShowInfo);
  EXPECT_EQ(door.sim.PendingIdleActions(), 0u);
  EXPECT_EQ(sent.rfind("\fPress S to Stop or P to Pause\r\n", 0), 0u);
  EXPECT_NE(sent.find(FileBytes("INFO1.ans")), std::string::npos);
}

// Places where the entry cannot be written; each is left as it was found.
// The sysop hears why, the caller does not.
struct BrokenPlace {
  const char* what;
  void (*make)();
  bool (*unchanged)();
  const char* why;
};
const BrokenPlace kBrokenPlaces[] = {
    {"a directory in the file's place", [] { std::filesystem::create_directory("PLAYERS.LST"); },
     [] { return std::filesystem::is_empty("PLAYERS.LST"); }, "Is a directory"},
    {"a device in the file's place", [] { std::filesystem::create_symlink("/dev/full", "PLAYERS.LST"); },
     [] { return std::filesystem::read_symlink("PLAYERS.LST") == "/dev/full"; }, "Invalid argument"},
    {"a place that cannot be created", [] { std::filesystem::create_symlink("gone/PLAYERS.LST", "PLAYERS.LST"); },
     [] { return !std::filesystem::exists("gone"); }, "No such file or directory"},
};

TEST(RegistrationFailure, TheNoticeSaysItWasNotSavedAndNothingIsWritten) {
  for (const BrokenPlace& place : kBrokenPlaces) {
    TempDoorDirectory dir;
    place.make();
    DoorHarness door;
    ASSERT_EQ(door.Start(), std::nullopt);
    TypeWhenTheFormWaits(door.sim, "Ann\rAnnie\rYork\r");
    EXPECT_EQ(EndOf([&] { RegisterPlayer(door.door); }), std::nullopt) << place.what;
    CallerTerminal caller;
    caller.Feed(door.sim.Sent());
    SCOPED_TRACE(place.what);
    ExpectOnBothScreens(caller, door.sim, kNoticeRow, 1, RowWith({{CentredColumn(kNotSaved), kNotSaved}}));
    ExpectColourOnBothScreens(caller, door.sim, kNoticeRow, CentredColumn(kNotSaved), 12);
    EXPECT_EQ(door.sim.Sent().find(kSaved), std::string::npos) << place.what;
    EXPECT_TRUE(place.unchanged()) << place.what;
    EXPECT_TRUE(door.sim.Registrations().empty()) << "no sign-up for the sysop's log";
    const Text told = "PLAYERS.LST could not be written: " + std::string(place.why);
    ASSERT_FALSE(door.sim.SysopNotices().empty());
    EXPECT_EQ(door.sim.SysopNotices().back().how, told);
    EXPECT_EQ(door.sim.Sent().find(told), std::string::npos);
  }
}

}  // namespace
}  // namespace vorn
