// What real lines and real BBSes do to a door: callers who vanish at any
// point, signals from the BBS, hang-ups, many nodes on one player list and a
// player list that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr Milliseconds kCarrierLossBound{2000};

class FaultTest : public ::testing::Test {
 protected:
  DoorDirectory directory_;
};

struct DropPoint {
  const char* name;
  std::function<bool(DoorSession&)> reach;  // brings the door to the point, false when it did not get there
};

void PrintTo(const DropPoint& c, std::ostream* out) { *out << c.name; }

const DropPoint kDropPoints[] = {
    {"DuringScreenFile",
     [](DoorSession& d) {
       if (!d.ReachMenu()) return false;
       const size_t mark = d.Received();
       d.ChooseMenuItem(3);  // the information screen, made 256 KB long for this test
       return d.Line().PumpUntil([&] { return d.Received() > mark + 4096; });
     }},
    {"DuringForm",
     [](DoorSession& d) {
       if (!d.ReachForm()) return false;
       d.CallerTypes("Half A Player\rHalf Real");
       return d.CallerSees("Half Real");
     }},
    {"DuringListWait", [](DoorSession& d) { return d.ReachPlayerList(); }},
    {"DuringChat",
     [](DoorSession& d) {
       if (!d.ReachPlayerList()) return false;
       d.SysopAlt('c');
       return d.CallerSees("Sysop Chat Mode Entered...");
     }},
};

class CallerDropTest : public FaultTest, public ::testing::WithParamInterface<DropPoint> {};

TEST_P(CallerDropTest, DoorEndsWithinTwoSecondsAndLeavesNoPartialEntry) {
  directory_.Write("INFO1.ans", BlockArt(256 * 1024));
  DoorSession door(directory_);
  ASSERT_TRUE(GetParam().reach(door)) << door.Describe();
  door.Line().Close();
  EXPECT_EQ(door.WaitForEnd(kCarrierLossBound), 0) << door.Describe();
  EXPECT_TRUE(door.ConsoleSettingsRestored());
  EXPECT_EQ(directory_.Read("PLAYERS.LST"), "");
}

INSTANTIATE_TEST_SUITE_P(Drops, CallerDropTest, ::testing::ValuesIn(kDropPoints),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignalPoint {
  const char* name;
  std::function<bool(DoorSession&)> reach;
};

void PrintTo(const SignalPoint& c, std::ostream* out) { *out << c.name; }

const SignalPoint kSignalPoints[] = {
    {"AtMenu", [](DoorSession& d) { return d.ReachMenu(); }},
    {"InForm", [](DoorSession& d) { return d.ReachForm(); }},
};

class TerminateTest : public FaultTest, public ::testing::WithParamInterface<SignalPoint> {};

TEST_P(TerminateTest, SigtermEndsWithStatusZeroAndRestoresLineAndConsole) {
  DoorSession door(directory_);
  ASSERT_TRUE(GetParam().reach(door)) << door.Describe();
  door.SignalDoor(SIGTERM);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_TRUE(door.LineSettingsRestored());
  EXPECT_TRUE(door.ConsoleSettingsRestored());
}

INSTANTIATE_TEST_SUITE_P(Points, TerminateTest, ::testing::ValuesIn(kSignalPoints),
                         [](const auto& info) { return std::string(info.param.name); });

struct HangUpCase {
  const char* name;
  ConsoleKind console;
  std::function<void(CallerLine&)> hangUp;
};

void PrintTo(const HangUpCase& c, std::ostream* out) { *out << c.name; }

const HangUpCase kHangUps[] = {
    {"DeviceLineVhangup", ConsoleKind::kTmux, [](CallerLine& line) { line.HangUp(); }},
    {"StdioLineMasterClosed", ConsoleKind::kStdio, [](CallerLine& line) { line.Close(); }},
};

class HangUpTest : public FaultTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, LineHangUpIsCarrierLoss) {
  DoorSession door(directory_, {GetParam().console, "DOOR.SYS", DoorSys("John Caller", "30")});
  ASSERT_TRUE(door.ReachPlayerList()) << door.Describe();
  GetParam().hangUp(door.Line());
  if (door.HasConsole()) {
    EXPECT_TRUE(door.ConsoleRowShows(25, "No Carrier, Communication Lost.")) << door.Describe();
  }
  EXPECT_EQ(door.WaitForEnd(kCarrierLossBound + Milliseconds(1000)), 0) << door.Describe();
  if (door.HasConsole()) {
    EXPECT_TRUE(door.ConsoleSettingsRestored());
  }
}

INSTANTIATE_TEST_SUITE_P(HangUps, HangUpTest, ::testing::ValuesIn(kHangUps),
                         [](const auto& info) { return std::string(info.param.name); });

std::string EntryOf(int node) {
  const std::string n = std::to_string(node);
  return "Player " + n + "\r\nReal " + n + "\r\nCity " + n + "\r\n";
}

// The file cut after every third CR LF: one text per registration.
std::multiset<std::string> EntriesIn(const std::string& file) {
  std::multiset<std::string> entries;
  size_t start = 0;
  for (size_t end = start, lines = 0; (end = file.find("\r\n", end)) != std::string::npos;) {
    end += 2;
    if (++lines % 3 == 0) {
      entries.insert(file.substr(start, end - start));
      start = end;
    }
  }
  if (start < file.size()) entries.insert(file.substr(start));
  return entries;
}

TEST_F(FaultTest, ThirtyTwoNodesRegisterAtOnceIntoOnePlayerList) {
  constexpr int kNodes = 32;
  std::vector<std::unique_ptr<DoorSession>> nodes;
  std::multiset<std::string> expected;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.push_back(std::make_unique<DoorSession>(
        directory_, DoorOptions{ConsoleKind::kHeadless, "NODE" + std::to_string(node) + "/DOOR.SYS",
                                DoorSys("Caller " + std::to_string(node), "30")}));
    expected.insert(EntryOf(node));
  }
  for (auto& door : nodes) ASSERT_TRUE(door->ReachForm()) << door->Describe();
  std::vector<size_t> marks;
  for (int node = 1; node <= kNodes; ++node) {
    marks.push_back(nodes[node - 1]->Received());
    std::string keys = EntryOf(node);
    std::erase(keys, '\n');
    nodes[node - 1]->CallerTypes(keys);
  }
  for (auto& door : nodes) ASSERT_TRUE(door->CallerSees("Registration Information Saved")) << door->Describe();
  EXPECT_EQ(EntriesIn(directory_.Read("PLAYERS.LST")), expected);

  for (int node = 0; node < kNodes; ++node) {
    ASSERT_TRUE(nodes[node]->MenuShownSince(marks[node])) << nodes[node]->Describe();
    nodes[node]->ChooseMenuItem(4);
  }
  for (auto& door : nodes) EXPECT_EQ(door->WaitForEnd(), 0) << door->Describe();
}

struct UnwritableList {
  const char* name;
  std::function<void(const std::string& path)> make;
  std::optional<size_t> fileSizeLimit;
};

void PrintTo(const UnwritableList& c, std::ostream* out) { *out << c.name; }

const UnwritableList kUnwritableLists[] = {
    {"ReplacedByDirectory", [](const std::string& path) { std::filesystem::create_directory(path); }, {}},
    {"FullDisk", [](const std::string& path) { std::filesystem::create_symlink("/dev/full", path); }, {}},
    // A list already past the limit: the append fails (SIGXFSZ would kill the door).
    {"FileSizeLimit", [](const std::string& path) { std::ofstream(path) << "Ann\r\nAnnie\r\nYork\r\n"; }, 16},
    // Opening a FIFO for writing would wait for a reader, before the credit screen.
    {"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, {}},
};

class UnwritableListTest : public FaultTest, public ::testing::WithParamInterface<UnwritableList> {};

TEST_P(UnwritableListTest, RegistrationShowsNoticeInsteadOfConfirmationAndDoorGoesOn) {
  GetParam().make(directory_.Path() + "/PLAYERS.LST");
  DoorSession door(directory_, {}, GetParam().fileSizeLimit);
  ASSERT_TRUE(door.ReachForm()) << door.Describe();
  const size_t mark = door.Received();
  const std::string formRow22 = door.Caller().Row(22);
  door.CallerTypes("Ann Player\rAnn Real\rAnnville\r");
  EXPECT_TRUE(door.Line().PumpUntil([&] { return door.Caller().Row(22) != formRow22; })) << door.Describe();
  const std::string notice = door.Caller().Row(22);
  EXPECT_EQ(notice.find("Registration Information Saved"), std::string::npos) << notice;
  EXPECT_NE(notice.find("Registration could not be saved - please tell the Sysop"), std::string::npos) << notice;
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  EXPECT_EQ(door.Line().Received().find("Registration Information Saved", mark), std::string::npos);
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_TRUE(door.LineSettingsRestored());
  EXPECT_TRUE(door.ConsoleSettingsRestored());
}

INSTANTIATE_TEST_SUITE_P(Lists, UnwritableListTest, ::testing::ValuesIn(kUnwritableLists),
                         [](const auto& info) { return std::string(info.param.name); });

// A screen file or the drop file that is a FIFO is no file the door can
// read: the not-found notice, or the drop-file error, and never a wait for
// a writer that does not come.
TEST_F(FaultTest, AScreenFileThatIsAFifoIsNotFoundAndDoesNotBlock) {
  std::filesystem::remove(directory_.Path() + "/INFO1.ans");
  ASSERT_EQ(::mkfifo((directory_.Path() + "/INFO1.ans").c_str(), 0644), 0);
  DoorSession door(directory_);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  const size_t mark = door.Received();
  door.ChooseMenuItem(3);
  ASSERT_TRUE(door.Line().WaitForBytesSince(mark, "Data file not found.")) << door.Describe();
  ASSERT_TRUE(door.Line().PumpUntil([&] { return !door.Running() || ProcessSleeps(door.DoorPid()); }));
  const size_t afterNotice = door.Received();
  door.CallerTypes(" ");
  ASSERT_TRUE(door.MenuShownSince(afterNotice)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

TEST_F(FaultTest, ADropFileThatIsAFifoFailsAtOnce) {
  ASSERT_EQ(::mkfifo((directory_.Path() + "/DOOR.SYS").c_str(), 0644), 0);
  DoorSession door(directory_, {ConsoleKind::kHeadless, "DOOR.SYS", std::nullopt});
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_EQ(door.Received(), 0u) << "the caller got nothing";
  EXPECT_TRUE(door.LineSettingsRestored());
}

constexpr long kMemoryBoundKilobytes = 32 * 1024;

// A child's peak memory counts the copy of this process it was before it
// became the door, which grows with the test program (and under the
// sanitizers). So the bound is on what a door reading a huge file would add
// to that: the peak of a door started the same way that only names its
// version is the floor.
long MemoryBoundOverStart() {
  ChildProcess version({.argv = {VORN_DOOR_BINARY, "--version"}});
  PollUntil(kScreenWait, [&] { return !version.Running(); }, [] { std::this_thread::sleep_for(Milliseconds(5)); });
  return version.Usage().ru_maxrss + kMemoryBoundKilobytes;
}

// A drop file of a gigabyte without a CR (sparse, so it costs no disk): the
// door reads only its start, and ends as its fields say, with little memory.
TEST_F(FaultTest, AGigabyteDropFileCostsLittleMemory) {
  directory_.Write("DOOR.SYS", "");
  std::filesystem::resize_file(directory_.Path() + "/DOOR.SYS", std::uintmax_t{1} << 30);
  DoorSession door(directory_, {ConsoleKind::kHeadless, "DOOR.SYS", std::nullopt});
  ASSERT_EQ(door.WaitForEnd(), 0) << door.Describe();
  ASSERT_NE(door.Usage(), nullptr);
  EXPECT_LT(door.Usage()->ru_maxrss, MemoryBoundOverStart());
}

// A first item of 100 MB: the list shows as much of it as fits its row, the
// entry after it in its place, and the door's memory stays small. The file
// is written a megabyte at a time, so that this process, whose copy the
// door starts as, stays small.
TEST_F(FaultTest, AHundredMegabyteItemIsListedCutToItsRow) {
  {
    std::ofstream list(directory_.Path() + "/PLAYERS.LST", std::ios::binary);
    const std::string megabyte(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) list << megabyte;
    list << "\r\nB\r\nC\r\nNext\r\nN\r\nC\r\n";
  }
  DoorSession door(directory_, {ConsoleKind::kHeadless, "DOOR.SYS", DoorSys("John Caller", "30")});
  const size_t before = door.Received();
  ASSERT_TRUE(door.ReachPlayerList()) << door.Describe();
  ASSERT_TRUE(door.CallerSees("Next")) << door.Describe();
  EXPECT_EQ(door.Caller().Row(6), std::string(27, 'x') + "B" + std::string(27, 'x') + "C" + std::string(24, 'x'));
  EXPECT_LT(door.Received() - before, size_t{64} * 1024) << "what the caller got";
  const size_t listed = door.Received();
  door.CallerTypes(" ");
  ASSERT_TRUE(door.MenuShownSince(listed)) << door.Describe();
  door.ChooseMenuItem(4);
  ASSERT_EQ(door.WaitForEnd(), 0) << door.Describe();
  ASSERT_NE(door.Usage(), nullptr);
  EXPECT_LT(door.Usage()->ru_maxrss, MemoryBoundOverStart());
}

}  // namespace
}  // namespace vorn::e2e
