// Screen-file display on the simulated machine, with screen files written
// into a fresh temporary directory: the blocks as the caller's keys see
// them, the pause and stop keys in both kinds of display, the pause's end
// by key, by time and over midnight, and the file's closing on every way out.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "door/terminal/KeyInput.h"
#include "door/terminal/ShowFile.h"
#include "platform/kernel/LinuxKernel.h"
#include "tests/unit/DoorHarness.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;

constexpr int32_t kSecond = 18;
constexpr int32_t kMorningTick = 32760 * kSecond;
const Text kScreen = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 bytes: blocks of 12, 12 and 1

class ShowFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_.Write("SCREEN.ANS", kScreen);
    h_.sim.SetFossilAnswer(kFossilSignature);  // a FOSSIL line, so a stop's purge shows
    ASSERT_EQ(h_.Start(), std::nullopt);
    h_.sim.SetTickCount(kMorningTick);
    h_.sim.TakeSent();
  }

  Text Prompt(int slot) const { return h_.door.messages[slot] + "\r\n"; }

  testing::TempDoorDirectory directory_;
  DoorHarness h_;
};

// Keys the caller has typed before the display; one is read after each block.
struct BlockCase {
  const char* name;
  Text typed;
  size_t bytesShown;
  Text keysLeft;
};

const BlockCase kBlockCases[] = {
    {"nothing typed: the whole file", "", 25, ""},
    {"stop after the first block", "S", 12, ""},
    {"stop after the second block", "xS", 24, ""},
    {"three blocks read three keys", "xyz", 25, ""},
    {"keys typed faster than the blocks are left", "xyzAB", 25, "AB"},
};

TEST_F(ShowFileTest, SendsTwelveBytesAndReadsOneKeyPerBlock) {
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(c.name);
    h_.sim.CallerSends(c.typed);
    ShowFile(h_.door, "SCREEN.ANS", 0);
    EXPECT_EQ(h_.sim.TakeSent(), Prompt(10) + kScreen.substr(0, c.bytesShown));
    Text left;
    for (Key key = GetKey(h_.door); !key.empty(); key = GetKey(h_.door)) left += key;
    EXPECT_EQ(left, c.keysLeft) << "for the application";
  }
  EXPECT_EQ(h_.sim.IdleCalls(), 0) << "a display never idles";
}

// A file read in several pieces still goes in 12-byte blocks throughout:
// a stop typed after 1,100 other keys ends the display after block 1,101,
// past the first piece.
TEST_F(ShowFileTest, BlocksKeepTheirPlaceAcrossTheFilesPieces) {
  Text screen;
  for (int i = 0; screen.size() < 40'000; ++i) screen += static_cast<char>('!' + i % 90);
  directory_.Write("LONG.ANS", screen);
  h_.sim.CallerSends(Text(1100, 'x') + "S");
  ShowFile(h_.door, "LONG.ANS", 0);
  EXPECT_EQ(h_.sim.TakeSent(), Prompt(10) + screen.substr(0, 1101 * 12));
}

TEST_F(ShowFileTest, KeysStayWaitingWhileDisplayKeysAreOff) {
  h_.door.DisplayKeysEnabled = false;
  h_.sim.CallerSends("S");
  ShowFile(h_.door, "SCREEN.ANS", 0);
  EXPECT_EQ(h_.sim.TakeSent(), Prompt(10) + kScreen);
  EXPECT_EQ(GetKey(h_.door), "S");
}

// One key typed before the display of the 25-byte file.
struct DisplayKeyCase {
  const char* name;
  int16_t flag;
  Text callerKey;
  Text localKey;
  size_t bytesShown;
  bool paused;
};

const Text kLocalDelete{'\0', 'S'};  // scan code 53h reads as "S"
const Text kLocalDown{'\0', 'P'};    // scan code 50h reads as "P"

const DisplayKeyCase kDisplayKeyCases[] = {
    {"pause-or-stop: S stops", 0, "S", "", 12, false},
    {"pause-or-stop: s stops", 0, "s", "", 12, false},
    {"pause-or-stop: the sysop's S stops", 0, "", "S", 12, false},
    {"pause-or-stop: P pauses", 0, "P", "", 25, true},
    {"pause-or-stop: p pauses", 0, "p", "", 25, true},
    {"pause-or-stop: another key is dropped", 0, "x", "", 25, false},
    {"pause-or-stop: a local Delete is no S", 0, "", kLocalDelete, 25, false},
    {"flag 2 is pause-or-stop", 2, "S", "", 12, false},
    {"pause-only: S is dropped", 1, "S", "", 25, false},
    {"pause-only: s is dropped", 1, "s", "", 25, false},
    {"pause-only: P pauses", 1, "P", "", 25, true},
    {"pause-only: p pauses", 1, "p", "", 25, true},
    {"pause-only: a local Down is no P", 1, "", kLocalDown, 25, false},
};

TEST_F(ShowFileTest, PauseAndStopKeysByDisplayKind) {
  for (const DisplayKeyCase& c : kDisplayKeyCases) {
    SCOPED_TRACE(c.name);
    h_.sim.CallerSends(c.callerKey);
    if (c.localKey.size() == 2) {
      h_.sim.PressExtended(static_cast<uint8_t>(c.localKey[1]));
    } else if (!c.localKey.empty()) {
      h_.sim.PressKey(static_cast<uint8_t>(c.localKey[0]));
    }
    const int purges = h_.sim.FossilOutputPurges();
    const int64_t before = h_.sim.Now();
    ShowFile(h_.door, "SCREEN.ANS", c.flag);
    const int prompt = c.flag == kPauseOnlyDisplay ? 11 : 10;
    EXPECT_EQ(h_.sim.TakeSent(), Prompt(prompt) + kScreen.substr(0, c.bytesShown));
    EXPECT_EQ(h_.sim.FossilOutputPurges() - purges, c.bytesShown < kScreen.size() ? 1 : 0);
    const int64_t waited = h_.sim.Now() - before;
    if (c.paused) {
      EXPECT_GE(waited, 14 * kSecond) << "paused for the longest pause";
    } else {
      EXPECT_LT(waited, kSecond);
    }
    EXPECT_EQ(h_.sim.CallerBytesWaiting() + h_.sim.LocalKeysWaiting(), 0u) << "every key was read";
  }
}

TEST_F(ShowFileTest, AnEmptyFileShowsThePromptAlone) {
  directory_.Write("EMPTY.ANS", "");
  ShowFile(h_.door, "EMPTY.ANS", kPauseOnlyDisplay);
  EXPECT_EQ(h_.sim.TakeSent(), Prompt(11));
}

TEST_F(ShowFileTest, TheFileNameFollowsDosRules) {
  ShowFile(h_.door, "screen.ans", 0);
  EXPECT_EQ(h_.sim.TakeSent(), Prompt(10) + kScreen);
}

TEST_F(ShowFileTest, AMissingFileShowsTheNoticeAndWaitsSettingFive) {
  for (const int16_t ticks : {int16_t{72}, int16_t{5}}) {
    SCOPED_TRACE(ticks);
    h_.door.settings[5] = ticks;
    const int64_t before = h_.sim.Now();
    ShowFile(h_.door, "NOWHERE.ANS", 0);
    EXPECT_EQ(h_.sim.TakeSent(), h_.door.messages[16] + "\r\n") << "no prompt, no clearing";
    EXPECT_EQ(h_.sim.Now() - before, ticks);
  }
}

// The caller reads only "Data file not found."; the sysop learns which file.
TEST_F(ShowFileTest, AMissingFileTellsTheSysopWhichOne) {
  ShowFile(h_.door, "NOWHERE.ANS", 0);
  ShowFile(h_.door, "screen.ans", 0);
  ASSERT_EQ(h_.sim.SysopNotices().size(), 1u);
  EXPECT_EQ(h_.sim.SysopNotices()[0].how, "screen file NOWHERE.ANS is not in the door folder");
}

TEST_F(ShowFileTest, AFileThatCannotBeReadEndsLikeAnEmptyOne) {
  // Reading a process's memory at offset 0 fails, though the file opens.
  ShowFile(h_.door, "/proc/self/mem", 0);
  EXPECT_EQ(h_.sim.TakeSent(), Prompt(10));
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(ShowFileTest, TheFileIsClosedAfterAStop) {
  const int open = OpenDescriptors();
  h_.sim.CallerSends("S");
  ShowFile(h_.door, "SCREEN.ANS", 0);
  EXPECT_EQ(OpenDescriptors(), open);
}

TEST_F(ShowFileTest, TheFileIsClosedWhenTheCallEndsFromInsideTheDisplay) {
  const std::function<void(SimMachine&)> ends[] = {
      [](SimMachine& sim) { sim.PressAlt(scan::kAltH); },  // the sysop hangs up
      [](SimMachine& sim) { sim.DropCarrier(); },
  };
  for (const auto& end : ends) {
    DoorHarness h;
    ASSERT_EQ(h.Start(), std::nullopt);
    h.sim.TakeSent();
    const int open = OpenDescriptors();
    end(h.sim);
    EXPECT_EQ(EndOf([&] { ShowFile(h.door, "SCREEN.ANS", 0); }), 0);
    // The prompt ends with CR LF of its own, so the file starts on row 3.
    EXPECT_EQ(h.sim.RowText(3).substr(0, 13), kScreen.substr(0, 12) + " ") << "ended after the first block";
    EXPECT_EQ(OpenDescriptors(), open);
  }
}

TEST_F(ShowFileTest, PauseEndsAtTheFirstKeyAndDropsWhatWasTyped) {
  h_.sim.PressKey('a');
  h_.sim.CallerSends("b");
  const int64_t start = h_.sim.Now();
  h_.sim.CallerSendsAt(start + 100, "c");
  h_.sim.CallerSendsAt(start + 200, "d");
  PauseDisplay(h_.door);
  EXPECT_EQ(h_.sim.Now(), start + 100);
  EXPECT_GT(h_.sim.IdleCalls(), 0) << "the pause idles";
  EXPECT_EQ(h_.sim.CallerBytesWaiting() + h_.sim.LocalKeysWaiting(), 0u);
  h_.sim.AdvanceTicks(100);
  EXPECT_EQ(GetKey(h_.door), "d");
}

struct PauseCase {
  const char* name;
  int32_t startTick;
  int16_t longest;
  int32_t endSecond;  // the clock second (of its day) the pause ends in
};

constexpr int32_t kLateSecond = 87386;  // five seconds before the day's last

const PauseCase kPauseCases[] = {
    {"15 seconds", kMorningTick, 15, kMorningTick / kSecond + 15},
    {"setting 2 gives the length", kMorningTick, 4, kMorningTick / kSecond + 4},
    {"over midnight", kLateSecond * kSecond, 15, kLateSecond + 15 - 87391},
};

TEST_F(ShowFileTest, PauseEndsAfterSettingTwoSecondsOverMidnightToo) {
  for (const PauseCase& c : kPauseCases) {
    SCOPED_TRACE(c.name);
    h_.door.settings[2] = c.longest;
    h_.sim.SetTickCount(c.startTick);
    h_.sim.PressKeyAt(h_.sim.Now() + 60 * kSecond, 'k');  // ends a pause that does not end by time
    PauseDisplay(h_.door);
    EXPECT_EQ(h_.sim.Now() % kTicksPerDay / kSecond, c.endSecond);
    EXPECT_EQ(h_.sim.LocalKeysWaiting(), 0u);
    h_.sim.AdvanceTicks(60 * kSecond);
    EXPECT_EQ(GetKey(h_.door), "k");
  }
}

TEST_F(ShowFileTest, PurgeOutputActsOnAFossilLineOnly) {
  struct Case {
    int16_t portMode;
    int expected;
  };
  for (const Case c : {Case{kFossilPort, 1}, Case{kUartPort, 0}, Case{kLocalPort, 0}}) {
    SCOPED_TRACE(c.portMode);
    h_.door.PortMode = c.portMode;
    const int before = h_.sim.FossilOutputPurges();
    PurgeOutput(h_.door);
    EXPECT_EQ(h_.sim.FossilOutputPurges() - before, c.expected);
  }
}

TEST_F(ShowFileTest, FexistFindsFilesNotDirectories) {
  std::filesystem::create_directory("SUBDIR");
  EXPECT_EQ(FEXIST(RealKernel(), "SCREEN.ANS"), 1);
  EXPECT_EQ(FEXIST(RealKernel(), "Screen.Ans"), 1);
  EXPECT_EQ(FEXIST(RealKernel(), "OTHER.ANS"), 0);
  EXPECT_EQ(FEXIST(RealKernel(), "SUBDIR"), 0);
  EXPECT_EQ(FEXIST(RealKernel(), ""), 0);
}

}  // namespace
}  // namespace vorn
