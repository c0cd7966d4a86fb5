// The drop-file reader: kind detection, line splitting, the rounded number
// reader, one fixture per format with every field checked, the edge cases of
// each table as edits of those fixtures, short files, and finding files by
// DOS rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "app/SignUpDoor.h"
#include "dropfile/DropFile.h"
#include "dropfile/DropFileLines.h"
#include "dropfile/DropFileNumber.h"
#include "platform/DosFiles.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/sim/SimMachine.h"
#include "tests/unit/DropFileFixtures.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {

// Exercises the drop-file reader in layers: choosing a kind from the path, splitting lines,
// reading numbers, parsing bytes, then opening real files and running the whole door. One table
// pairs each fixture with the complete record it must give, and most parser tests edit a few bytes
// of a fixture, copy that record, change the field concerned and compare the two whole, so a side
// effect on another field fails too. Tests that touch files create their scratch directory first,
// since the relative paths they read are looked up there. The runs of the door use a simulated
// machine whose queued idle actions play the caller. The printer here gives googletest a readable
// record when a comparison fails.
void PrintTo(const CallerInfo& c, std::ostream* out) {
  *out << '{' << c.UserName << '|' << c.Location << '|' << c.BaudText << '|' << c.PortText << '|' << c.GraphicsText
       << '|' << c.MinutesText << '|' << c.NodeText;
  // The handed-over line is optional, so it may be dereferenced only behind this check; leaving it
  // out of the text also tells "no line" apart from descriptor -1.
  if (c.HandedLine) *out << "|fd " << c.HandedLine->descriptor << " " << c.HandedLine->protocol;
  *out << '}';
}

namespace {

using testing::Fixture;
using testing::TempDoorDirectory;
using testing::WithLine;

// The fixture's bytes with the byte at a 1-based position replaced.
Text WithByte(const std::string& name, size_t position, char byte) {
  Text bytes = Fixture(name);
  // Positions count from 1, as the edge cases give them: position 110 changes bytes[109]. The
  // position must lie between 1 and the fixture's size, because 0 would wrap round to a huge
  // index.
  bytes[position - 1] = byte;
  return bytes;
}

// The fixture's first `count` lines, each with its CR LF.
Text FirstLines(const std::string& name, size_t count) {
  const Text text = Fixture(name);
  size_t end = 0;
  // Each pass moves `end` just past the next CR LF: for "A\r\nB\r\n" and a count of 1, the find
  // gives 1, `end` becomes 3 and the result is "A\r\n". The fixture must hold at least `count` CR
  // LF pairs, because a failed find plus 2 wraps round to 1 and the result would be a wrong
  // prefix. A count of 0 gives an empty text.
  for (size_t n = 0; n < count; ++n) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

// The text with every CR LF replaced by `end`.
Text WithLineEnds(Text text, TextView end) {
  for (size_t at = text.find("\r\n"); at != Text::npos; at = text.find("\r\n", at + end.size())) {
    text.replace(at, 2, end);
  }
  return text;
}

constexpr const char* kLineEnds[] = {"\r\n", "\n", "\r"};

// The expected record is complete: fields left out of an initializer are empty, and a handed-over
// line left out is unset. Both count in the comparison.
struct FixtureCase {
  const char* name;
  DropFileKind kind;
  CallerInfo caller;
};

// These are the parser's results, not the raw lines, so " 96" for CHAIN.TXT keeps the blank that
// stands where a minus sign would. The edge-case tests copy these records and address the fixtures
// by line and byte number, so a change to a fixture file has to be carried through here and to
// those numbers.
const FixtureCase kFixtures[] = {
    {"DORINFO1.DEF", kDorInfo, {"Martin Kessler", "", "19200 BAUD,N,8,1", "1", "1", "41"}},
    {"DOOR.SYS", kDoorSys, {"Lisa O'Brien", "", "38400 Baud", "1", "1", "52", "1"}},
    {"INFO.BBS", kInfoBbs, {"Peter Van Dyke", "", "14400", "1", "1", "63"}},
    {"CALLINFO.BBS", kCallInfo, {"Susan Miller-Jones", "", "9600 Baud", "1", "1", "74"}},
    {"SFDOORS.DAT", kSfDat, {"Tom Hargreaves", "", "2400 Baud", "1", "1", "85"}},
    {"CHAIN.TXT", kChainTxt, {"Nina Petrova", "", "28800", "1", "1", " 96"}},
    {"PCBOARD.SYS", kPcBoard, {"James T. Kirkwood", "", "9600", "1", "1", "107"}},
    {"DOOR32.SYS", kDoor32Sys, {"Amazing Grace", "", "115200 Baud", "1", "1", "118", "3", InheritedLine{7, kTelnetProtocol}}},
};

// The reference points into the static table, so it stays valid for the whole run. Only kinds with
// a fixture may be asked for; kLocalDropFile and kNoDropFile have none.
const FixtureCase& FixtureOf(DropFileKind kind) {
  for (const FixtureCase& fixture : kFixtures) {
    if (fixture.kind == kind) return fixture;
  }
  // Throwing makes a wrong kind fail the test that asked, where running off the end of the
  // function would be undefined behaviour.
  throw std::logic_error("no fixture");
}

TEST(DropFileKindOf, LastTestThatHoldsOnTheWholePathWins) {
  // Directory names count as much as the file name, and the order of the tests decides, not the
  // place in the path: "/DOOR32.SYS/DOOR.SYS" and "/DOOR.SYS/DOOR32.SYS" are both kDoor32Sys. Some
  // tests look at the end of the path, so "INFO.BBS.OLD" is no kind, while "DOOR.SYS.BAK" still
  // counts as DOOR.SYS. Matching is case-sensitive: "door.sys" is no kind, so a path has to be
  // upper-cased before it gets here.
  const std::pair<const char*, DropFileKind> cases[] = {
      {"", kLocalDropFile},
      {"DORINFO1.DEF", kDorInfo},
      {"C:/BBS/NODE3/DORINFO3.DEF", kDorInfo},
      {"DOOR.SYS", kDoorSys},
      {"/BBS/DOOR.SYS.BAK", kDoorSys},
      {"INFO.BBS", kInfoBbs},
      {"/BBS/INFO.BBS", kInfoBbs},
      {"INFO.BBS.OLD", kNoDropFile},
      {"CALLINFO.BBS", kCallInfo},
      {"/CALLINF/INFO.BBS", kCallInfo},
      {"SFDOORS.DAT", kSfDat},
      {"/SFBBS/NODE1/USER.DAT", kSfDat},
      {"SFDOORS.TXT", kNoDropFile},
      {"USER.DAT", kNoDropFile},
      {"CHAIN.TXT", kChainTxt},
      {"/DORINFO/CHAIN.TXT", kChainTxt},
      {"PCBOARD.SYS", kPcBoard},
      {"/PCBOARD/NODE1/DOOR.SYS", kPcBoard},
      {"/PCBOARD/INFO.BBS", kPcBoard},
      {"/SF/CHAIN.TXT.DAT", kChainTxt},
      {"DOOR32.SYS", kDoor32Sys},
      {"/BBS/NODE2/DOOR32.SYS", kDoor32Sys},
      {"/PCBOARD/DOOR32.SYS", kDoor32Sys},
      {"/DOOR32.SYS/DOOR.SYS", kDoor32Sys},
      {"/DOOR.SYS/DOOR32.SYS", kDoor32Sys},
      {"/SF/DOOR32.SYS.DAT", kDoor32Sys},
      {"DOOR32.SY", kNoDropFile},
      {"DOOR3.SYS", kNoDropFile},
      {"door32.sys", kNoDropFile},
      {"door.sys", kNoDropFile},
      {"DOOR.SY", kNoDropFile},
      {"README.TXT", kNoDropFile},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(DropFileKindOf(path), kind) << path;
}

TEST(DropFileLines, EndAtCrLfCrOrLf) {
  struct Case {
    Text contents;
    std::vector<Text> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\r", {""}},
      {"\n", {""}},
      {"\r\n", {""}},
      {"A", {"A"}},
      {"A\rB", {"A", "B"}},
      {"A\nB", {"A", "B"}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\nB\r", {"A", "B"}},
      {"A\r\rB", {"A", "", "B"}},
      {"A\n\nB", {"A", "", "B"}},
      {"A\r\n\r\nB", {"A", "", "B"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A\n\rB", {"A", "", "B"}},
      {"A\r\n\nB", {"A", "", "B"}},
      {"  A \r\n\r\n", {"  A ", ""}},
      {Text("\0\r\xff", 3), {Text(1, '\0'), "\xff"}},
  };
  for (const Case& c : cases) {
    const DropFileLines lines(c.contents, 5);
    for (size_t n = 1; n <= c.lines.size(); ++n) EXPECT_EQ(lines.Line(n), c.lines[n - 1]) << n;
    EXPECT_FALSE(lines.Line(c.lines.size() + 1)) << "past the end";
    EXPECT_FALSE(lines.Line(0));
  }
  const DropFileLines firstTwo("A\rB\rC\r", 2);
  EXPECT_EQ(firstTwo.Line(2), "B");
  EXPECT_FALSE(firstTwo.Line(3)) << "only the lines asked for";
}

TEST(DropFileNumber, LeadingDecimalRoundedHalfToEvenAndSaturated) {
  struct Case {
    const char* text;
    int32_t value32;
    int16_t value16;
  };
  // A tie goes to the even neighbour: "12.5" gives 12 and "13.5" gives 14, but any digit beyond
  // the half breaks the tie, so "12.50001" gives 13. Only leading blanks are skipped; a tab, a
  // plus sign or a blank after the minus gives 0. Each width saturates at its own limits:
  // "32767.5" rounds to 32768 in 32 bits and stops at 32767 in 16.
  const Case cases[] = {
      {"", 0, 0},
      {"X3", 0, 0},
      {"   7 BAUD", 7, 7},
      {"\t7", 0, 0},
      {"12.4", 12, 12},
      {"12.5", 12, 12},
      {"13.5", 14, 14},
      {"12.50001", 13, 13},
      {"12.500", 12, 12},
      {"12.6", 13, 13},
      {".5", 0, 0},
      {".51", 1, 1},
      {"1.", 1, 1},
      {"1.x", 1, 1},
      {"-2.5", -2, -2},
      {"-2.6", -3, -3},
      {"-", 0, 0},
      {"- 5", 0, 0},
      {"+5", 0, 0},
      {"32767.5", 32768, 32767},
      {"99999", 99999, 32767},
      {"-99999", -99999, -32768},
      {"2147483647", 2147483647, 32767},
      {"2147483648", 2147483647, 32767},
      {"-2147483649", -2147483648, -32768},
      {"99999999999999999999999", 2147483647, 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedNumber32(c.text), c.value32) << '"' << c.text << '"';
    EXPECT_EQ(RoundedNumber16(c.text), c.value16) << '"' << c.text << '"';
  }
}

// Each fixture is written under a lower-case name and found by the
// upper-cased path, as a BBS on a case-sensitive system leaves it.
TEST(ReadDropFile, EveryFieldOfEachFixture) {
  const TempDoorDirectory directory;
  std::filesystem::create_directory(directory.Path() + "/node1");
  for (const FixtureCase& fixture : kFixtures) {
    Text lowerName = fixture.name;
    for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    directory.Write("node1/" + lowerName, Fixture(fixture.name));
    EXPECT_EQ(ReadDropFile(RealKernel(), "NODE1/" + Text(fixture.name)), fixture.caller) << fixture.name;
    EXPECT_EQ(ParseDropFile(fixture.kind, Fixture(fixture.name)), fixture.caller) << fixture.name;
  }
}

// Every line format reads alike whatever ends its lines: CR LF as DOS BBSes
// write them, LF as Linux hosts do, a bare CR. The PCBOARD record is bytes,
// not lines, and is not split at all.
TEST(ReadDropFile, EveryLineFormatReadsAlikeWithCrLfLfOrCrEnds) {
  const TempDoorDirectory directory;
  for (const FixtureCase& fixture : kFixtures) {
    if (fixture.kind == kPcBoard) continue;
    for (const char* end : kLineEnds) {
      SCOPED_TRACE(std::string(fixture.name) + (end[0] == '\n' ? " LF" : end[1] == '\n' ? " CR LF" : " CR"));
      const Text contents = WithLineEnds(Fixture(fixture.name), end);
      directory.Write(fixture.name, contents);
      EXPECT_EQ(ReadDropFile(RealKernel(), fixture.name), fixture.caller);
      EXPECT_EQ(ParseDropFile(fixture.kind, contents), fixture.caller);
    }
  }
}

// The samples installed with the door read as the fixtures they are copies
// of; the two DOOR32.SYS samples as their hosts mean them.
TEST(ReadDropFile, TheExamplesAreRead) {
  const std::string examples = std::string(VORN_SOURCE_DIR) + "/examples/dropfiles/";
  for (const FixtureCase& fixture : kFixtures) {
    // DOOR32.SYS has two samples in directories of their own, and neither matches the fixture's
    // minutes or descriptor, so they are compared separately below.
    if (fixture.kind == kDoor32Sys) continue;
    EXPECT_EQ(ParseDropFile(fixture.kind, testing::FileBytes(examples + fixture.name)), fixture.caller) << fixture.name;
  }
  // Descriptor -1 stands for standard input and output, and here it comes with the telnet
  // protocol. That differs from comm type 0, which also gives -1 but always the raw protocol.
  EXPECT_EQ(ParseDropFile(kDoor32Sys, testing::FileBytes(examples + "stdio/DOOR32.SYS")),
            (CallerInfo{"Amazing Grace", "", "115200 Baud", "1", "1", "546", "3", InheritedLine{-1, kTelnetProtocol}}));
  EXPECT_EQ(ParseDropFile(kDoor32Sys, testing::FileBytes(examples + "socket/DOOR32.SYS")),
            (CallerInfo{"Amazing Grace", "", "115200 Baud", "1", "1", "60", "3", InheritedLine{5, kTelnetProtocol}}));
}

// Synchronet's samples, with the bare LF line ends it writes, read whole:
// DOOR32.SYS for its Standard I/O mode (0/-1) and its socket mode (2/N),
// and DOOR.SYS for a telnet node (COM1:, with no VORN_COM1 the caller on
// standard input and output).
TEST(ReadDropFile, SynchronetsSamplesAreRead) {
  const TempDoorDirectory directory;
  const std::string examples = std::string(VORN_SOURCE_DIR) + "/examples/synchronet/";
  struct Case {
    const char* sample;
    CallerInfo caller;
  };
  const Case cases[] = {
      {"stdio/DOOR32.SYS", {"Amazing Grace", "", "115200 Baud", "1", "1", "546", "3", InheritedLine{-1, kRawProtocol}}},
      {"socket/DOOR32.SYS", {"Amazing Grace", "", "115200 Baud", "1", "1", "60", "3", InheritedLine{5, kTelnetProtocol}}},
      {"DOOR.SYS", {"Grace Hopkins", "", "38400 Baud", "1", "1", "52", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const Text bytes = testing::FileBytes(examples + c.sample);
    EXPECT_EQ(bytes.find('\r'), Text::npos) << "Synchronet ends lines with LF alone";
    const std::string name = std::string(c.sample).substr(std::string(c.sample).rfind('/') + 1);
    directory.Write(name, bytes);
    EXPECT_EQ(ReadDropFile(RealKernel(), name), c.caller);
  }
}

TEST(ReadDropFile, LocalDefaultsAndFailures) {
  const TempDoorDirectory directory;
  EXPECT_EQ(ReadDropFile(RealKernel(), ""), (CallerInfo{"Unknown", "Nowhere", "0 BAUD,N,8,1", "0", "1", "180"}));
  directory.Write("README.TXT", Fixture("DOOR.SYS"));
  directory.Write("DOOR.SYS", Fixture("DOOR.SYS"));
  std::filesystem::create_directory(directory.Path() + "/CHAIN.TXT");
  // A wildcard finds a file by DOS rules but opens none.
  EXPECT_EQ(FileExists(RealKernel(), "*DOOR.SYS"), -1);
  EXPECT_EQ(FileExists(RealKernel(), "DOOR.SYS*"), -1);
  for (const char* path : {"CHAIN.TXT", "DORINFO1.DEF", "README.TXT", "NODE1/DOOR.SYS", "DOOR.SYS*", "*DOOR.SYS"}) {
    EXPECT_EQ(ReadDropFile(RealKernel(), path), std::nullopt) << path;
  }
}

// A drop file the reader cannot use ends the program before the door library
// starts: the error line on the console, no port opened, status 0.
TEST(ReadDropFile, FailureEndsTheProgramWithTheErrorLine) {
  const TempDoorDirectory directory;
  // One path has no file behind it and the other has a readable file whose name gives no kind.
  // Both must end in the same error line.
  directory.Write("NOTES.TXT", Fixture("CHAIN.TXT"));
  for (const char* path : {"DOOR.SYS", "NOTES.TXT"}) {
    SimMachine sim;
    EXPECT_EQ(RunSignUpDoor(sim, path), 0) << path;
    Text errorRow = "ERROR: " + Text(path) + " not found or BBS type not recognized";
    // RowText gives the full screen row, so the expected text is padded with blanks to 80 columns
    // before the comparison.
    errorRow.resize(80, ' ');
    EXPECT_EQ(sim.RowText(2), errorRow) << path;
    EXPECT_EQ(sim.OpenedPort(), 0) << path;
    EXPECT_EQ(sim.Sent(), "") << path;
    EXPECT_TRUE(sim.Restored()) << path;
  }
}

// The door hands the DOOR32.SYS line to the machine before the port opens;
// comm type 0, which hosts write for a door on the caller's terminal, hands
// over standard input and output (-1) for a remote call there, never a local
// call whose console would be the caller.
TEST(ReadDropFile, Door32SysHandsTheLineToTheMachine) {
  const TempDoorDirectory directory;
  directory.Write("door32.sys", Fixture("DOOR32.SYS"));
  SimMachine telnet;
  // Dropping the carrier at the door's first idle pass ends the call without any keys, as only the
  // hand-over matters in this half.
  telnet.OnIdle([](SimMachine& sim) { sim.DropCarrier(); });
  EXPECT_EQ(RunSignUpDoor(telnet, "DOOR32.SYS"), 0);
  EXPECT_EQ(telnet.AdoptedLines(), (std::vector<SimMachine::AdoptedLine>{{1, 7, "telnet"}}));
  EXPECT_EQ(telnet.OpenedPort(), 1);

  directory.Write("door32.sys", WithLine("DOOR32.SYS", 1, "0"));
  SimMachine onStdio;
  onStdio.SetPortForLocalDropFile(0);  // even with a console named for local calls
  onStdio.OnIdle([](SimMachine& sim) {
    EXPECT_NE((sim.RowText(24) + sim.RowText(25)).find("Amazing Grace"), std::string::npos) << "the handle";
    sim.CallerSends("\r");
  });
  onStdio.OnIdle([](SimMachine& sim) { sim.CallerSends("8\r"); });
  EXPECT_EQ(RunSignUpDoor(onStdio, "DOOR32.SYS"), 0);
  // An empty queue proves that both idle actions ran, and with them the check inside the first
  // one, which would otherwise be skipped without a failure.
  EXPECT_EQ(onStdio.PendingIdleActions(), 0u);
  EXPECT_EQ(onStdio.AdoptedLines(), (std::vector<SimMachine::AdoptedLine>{{1, -1, "raw"}}));
  EXPECT_EQ(onStdio.OpenedPort(), 1);
  EXPECT_NE(onStdio.Sent().find("LWARRICKST"), std::string::npos) << "the caller gets the screens";
}

// A drop file that names no port is a local call only when the machine has
// the sysop's console for it (PortForLocalDropFile answers 0); otherwise the
// call runs as a remote one on the port the machine answers. Without a drop
// file the machine is not asked: local mode stays local mode.
TEST(ReadDropFile, ALocalModeDropFileIsALocalCallOnlyWithTheSysopsConsole) {
  const TempDoorDirectory directory;
  directory.Write("DOOR.SYS", WithLine("DOOR.SYS", 1, "COM0:"));
  directory.Write("INFO.BBS", WithLine("INFO.BBS", 5, "TRUE"));
  struct Case {
    const char* path;
    int16_t answer;
    int16_t opened;
  };
  // Each case gives the path, the machine's answer and the port that must be opened. The last one
  // answers 3 with an empty path and still expects port 0, which shows that the answer is not used
  // without a drop file.
  for (const Case c : {Case{"DOOR.SYS", 0, 0}, Case{"INFO.BBS", 0, 0}, Case{"DOOR.SYS", 3, 3}, Case{"INFO.BBS", 1, 1},
                       Case{"", 3, 0}}) {
    SCOPED_TRACE(std::string(c.path) + " answered " + std::to_string(c.answer));
    SimMachine sim;
    sim.SetPortForLocalDropFile(c.answer);
    // The same keys go in at the console and from the caller, so one script serves both the local
    // and the remote cases.
    sim.OnIdle([](SimMachine& machine) { machine.PressKeys("\r"); machine.CallerSends("\r"); });
    sim.OnIdle([](SimMachine& machine) { machine.PressKeys("8\r"); machine.CallerSends("8\r"); });
    EXPECT_EQ(RunSignUpDoor(sim, c.path), 0);
    EXPECT_EQ(sim.OpenedPort(), c.opened);
    EXPECT_EQ(sim.Sent().empty(), c.opened == 0) << "a remote call's screens go to the caller";
  }
}

TEST(ReadDropFile, TakesNothingPastTheTablesLastLineOrByte) {
  const TempDoorDirectory directory;
  directory.Write("CHAIN.TXT", Fixture("CHAIN.TXT") + Text(100000, 'x'));
  directory.Write("PCBOARD.SYS", Fixture("PCBOARD.SYS") + Text(100000, '\r'));
  EXPECT_EQ(ReadDropFile(RealKernel(), "CHAIN.TXT"), FixtureOf(kChainTxt).caller);
  EXPECT_EQ(ReadDropFile(RealKernel(), "PCBOARD.SYS"), FixtureOf(kPcBoard).caller);
}

// Each line is bounded, not the file: a name line of 70,000 bytes keeps its
// first kLongestDropFileLine bytes, and the lines after it (the minutes on
// line 19, the graphics on line 20) are read as if it were short, whatever
// ends the lines.
TEST(ReadDropFile, BoundsEachLineAndReadsTheLinesAfterALongOne) {
  const TempDoorDirectory directory;
  const Text head = FirstLines("DOOR.SYS", 9);
  const Text tail = Fixture("DOOR.SYS").substr(FirstLines("DOOR.SYS", 10).size());
  for (const char* end : kLineEnds) {
    directory.Write("DOOR.SYS", WithLineEnds(head, end) + Text(70000, 'x') + end + WithLineEnds(tail, end));
    const std::optional<CallerInfo> caller = ReadDropFile(RealKernel(), "DOOR.SYS");
    ASSERT_TRUE(caller);
    const CallerInfo& fixture = FixtureOf(kDoorSys).caller;
    EXPECT_EQ(caller->UserName, "X" + Text(kLongestDropFileLine - 1, 'x'));
    EXPECT_EQ(caller->PortText, fixture.PortText);
    EXPECT_EQ(caller->MinutesText, fixture.MinutesText);
    EXPECT_EQ(caller->GraphicsText, fixture.GraphicsText);
  }
}

// The file is read in blocks of 4 KiB: a CR LF whose LF begins the next
// block is still one end, so no empty line slips in and moves the fields.
TEST(ReadDropFile, ACrLfAcrossTwoReadsIsOneEnd) {
  const TempDoorDirectory directory;
  const Text head = FirstLines("DOOR.SYS", 9);
  const Text tail = Fixture("DOOR.SYS").substr(FirstLines("DOOR.SYS", 10).size());
  for (size_t cr = 4093; cr <= 4098; ++cr) {
    SCOPED_TRACE("CR at byte " + std::to_string(cr));
    directory.Write("DOOR.SYS", head + Text(cr - head.size(), 'x') + "\r\n" + tail);
    CallerInfo expected = FixtureOf(kDoorSys).caller;
    expected.UserName = "X" + Text(cr - head.size() - 1, 'x');
    EXPECT_EQ(ReadDropFile(RealKernel(), "DOOR.SYS"), expected);
  }
}

// The member pointer lets one loop replace whichever text field a case names. It reaches only Text
// fields, so cases that change the handed-over line need the functions used in the DOOR32.SYS test
// instead.
struct FieldCase {
  DropFileKind kind;
  Text contents;
  Text CallerInfo::*field;
  Text expected;
};

// One changed line or byte of a fixture against the one field it changes;
// every other field must stay as the fixture gives it.
TEST(ParseDropFile, EdgeCasesOfEachTable) {
  const FieldCase cases[] = {
      {kDorInfo, WithLine("DORINFO1.DEF", 10, "0"), &CallerInfo::GraphicsText, "1"},
      {kDorInfo, WithLine("DORINFO1.DEF", 4, "COM2"), &CallerInfo::PortText, "2"},
      {kDorInfo, WithLine("DORINFO1.DEF", 4, ""), &CallerInfo::PortText, ""},
      {kDorInfo, WithLine("DORINFO1.DEF", 5, " 2400\tBAUD "), &CallerInfo::BaudText, " 2400\tBAUD "},
      {kDorInfo, WithLine("DORINFO1.DEF", 8, "VAN DER BERG"), &CallerInfo::UserName, "Martin Van Der Berg"},
      {kDorInfo, WithLine("DORINFO1.DEF", 12, ""), &CallerInfo::MinutesText, ""},
      {kDoorSys, WithLine("DOOR.SYS", 20, "NG"), &CallerInfo::GraphicsText, ""},
      {kDoorSys, WithLine("DOOR.SYS", 20, "gr"), &CallerInfo::GraphicsText, ""},
      {kDoorSys, WithLine("DOOR.SYS", 20, "GR "), &CallerInfo::GraphicsText, ""},
      {kDoorSys, WithLine("DOOR.SYS", 20, "RIP"), &CallerInfo::GraphicsText, "1"},
      {kDoorSys, WithLine("DOOR.SYS", 1, "COM"), &CallerInfo::PortText, ""},
      {kDoorSys, WithLine("DOOR.SYS", 1, "COM2"), &CallerInfo::PortText, "2"},
      {kDoorSys, WithLine("DOOR.SYS", 2, " 2400 "), &CallerInfo::BaudText, " 2400  Baud"},
      {kDoorSys, WithLine("DOOR.SYS", 10, "mARY o'neil-SMITH"), &CallerInfo::UserName, "Mary O'Neil-Smith"},
      {kDoorSys, WithLine("DOOR.SYS", 19, "9.5"), &CallerInfo::MinutesText, "9.5"},
      {kDoorSys, WithLine("DOOR.SYS", 4, "12"), &CallerInfo::NodeText, "12"},
      {kDoorSys, WithLine("DOOR.SYS", 4, ""), &CallerInfo::NodeText, ""},
      {kInfoBbs, WithLine("INFO.BBS", 5, "TRUE"), &CallerInfo::PortText, "0"},
      {kInfoBbs, WithLine("INFO.BBS", 5, "true"), &CallerInfo::PortText, "1"},
      {kInfoBbs, WithLine("INFO.BBS", 3, "COM3"), &CallerInfo::PortText, "COM3"},
      {kInfoBbs, WithLine("INFO.BBS", 8, "true"), &CallerInfo::GraphicsText, ""},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, "1"), &CallerInfo::BaudText, "300 Baud"},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, "2"), &CallerInfo::BaudText, "1200 Baud"},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, "4"), &CallerInfo::BaudText, "2400 Baud"},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, "5"), &CallerInfo::BaudText, "5"},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, ""), &CallerInfo::BaudText, "0"},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, " 3.5"), &CallerInfo::BaudText, "2400 Baud"},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, "2.5"), &CallerInfo::BaudText, "1200 Baud"},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, "38400"), &CallerInfo::BaudText, "32767"},
      {kCallInfo, WithLine("CALLINFO.BBS", 2, "-3"), &CallerInfo::BaudText, "-3"},
      {kCallInfo, WithLine("CALLINFO.BBS", 6, "MONO"), &CallerInfo::GraphicsText, ""},
      {kCallInfo, WithLine("CALLINFO.BBS", 6, "mono"), &CallerInfo::GraphicsText, "1"},
      {kCallInfo, WithLine("CALLINFO.BBS", 28, "LOCAL"), &CallerInfo::PortText, "0"},
      {kCallInfo, WithLine("CALLINFO.BBS", 28, "local"), &CallerInfo::PortText, "1"},
      {kCallInfo, WithLine("CALLINFO.BBS", 29, "COM2"), &CallerInfo::PortText, "2"},
      {kSfDat, WithLine("SFDOORS.DAT", 10, "true"), &CallerInfo::GraphicsText, ""},
      {kSfDat, WithLine("SFDOORS.DAT", 6, " 2 "), &CallerInfo::PortText, " 2 "},
      {kChainTxt, WithLine("CHAIN.TXT", 16, "600"), &CallerInfo::MinutesText, " 10"},
      {kChainTxt, WithLine("CHAIN.TXT", 16, "59"), &CallerInfo::MinutesText, " 0"},
      {kChainTxt, WithLine("CHAIN.TXT", 16, "59.5"), &CallerInfo::MinutesText, " 1"},
      {kChainTxt, WithLine("CHAIN.TXT", 16, "-59"), &CallerInfo::MinutesText, " 0"},
      {kChainTxt, WithLine("CHAIN.TXT", 16, "-120"), &CallerInfo::MinutesText, "-2"},
      {kChainTxt, WithLine("CHAIN.TXT", 16, ""), &CallerInfo::MinutesText, " 0"},
      {kChainTxt, WithLine("CHAIN.TXT", 16, "99999999999"), &CallerInfo::MinutesText, " 35791394"},
      {kChainTxt, WithLine("CHAIN.TXT", 14, "0"), &CallerInfo::GraphicsText, "0"},
      {kChainTxt, WithLine("CHAIN.TXT", 14, " 2x"), &CallerInfo::GraphicsText, " 2x"},
      {kPcBoard, WithByte("PCBOARD.SYS", 110, '\xc8'), &CallerInfo::MinutesText, "200"},
      {kPcBoard, WithByte("PCBOARD.SYS", 110, '\0'), &CallerInfo::MinutesText, "0"},
      {kPcBoard, WithByte("PCBOARD.SYS", 111, '\x05'), &CallerInfo::MinutesText, "107"},
      {kPcBoard, WithByte("PCBOARD.SYS", 12, 'N'), &CallerInfo::GraphicsText, ""},
      {kPcBoard, WithByte("PCBOARD.SYS", 12, 'y'), &CallerInfo::GraphicsText, ""},
      {kPcBoard, WithByte("PCBOARD.SYS", 126, '2'), &CallerInfo::PortText, "2"},
      {kPcBoard, WithByte("PCBOARD.SYS", 126, '\0'), &CallerInfo::PortText, Text(1, '\0')},
      {kPcBoard, WithByte("PCBOARD.SYS", 109, 'X'), &CallerInfo::UserName, "James T. Kirkwood       X"},
      {kPcBoard, WithByte("PCBOARD.SYS", 23, 'X'), &CallerInfo::BaudText, "9600X"},
  };
  for (const FieldCase& c : cases) {
    CallerInfo expected = FixtureOf(c.kind).caller;
    expected.*c.field = c.expected;
    EXPECT_EQ(ParseDropFile(c.kind, c.contents), expected) << "kind " << c.kind << ": " << c.expected;
  }
}

// DOOR32.SYS: the comm type decides between the caller on standard input
// and output (type 0, whatever line 2 says) and a handed-over line; a
// descriptor that is no number is none.
TEST(ParseDropFile, Door32SysLinesAndTheLineHandedOver) {
  // The function edits a copy of the fixture's record, which lets a case reach inside the
  // handed-over line. An empty function means that the edited line must change nothing.
  struct Case {
    size_t line;
    Text text;
    std::function<void(CallerInfo&)> change;
  };
  const Case cases[] = {
      {1, "0", [](CallerInfo& c) { c.HandedLine = InheritedLine{-1, kRawProtocol}; }},
      {1, "x", [](CallerInfo& c) { c.HandedLine = InheritedLine{-1, kRawProtocol}; }},
      {1, "1", [](CallerInfo& c) { c.HandedLine->protocol = kRawProtocol; }},
      {1, "3", [](CallerInfo& c) { c.HandedLine->protocol = kRawProtocol; }},
      {1, " 2 ", [](CallerInfo&) {}},
      {2, " 12 ", [](CallerInfo& c) { c.HandedLine->descriptor = 12; }},
      {2, "0", [](CallerInfo& c) { c.HandedLine->descriptor = 0; }},
      {2, "", [](CallerInfo& c) { c.HandedLine->descriptor = -1; }},
      {2, "socket", [](CallerInfo& c) { c.HandedLine->descriptor = -1; }},
      {2, "-5", [](CallerInfo& c) { c.HandedLine->descriptor = -1; }},
      {2, "2147483647", [](CallerInfo& c) { c.HandedLine->descriptor = 2147483647; }},
      {2, "2147483648", [](CallerInfo& c) { c.HandedLine->descriptor = -1; }},
      {3, "", [](CallerInfo& c) { c.BaudText = " Baud"; }},
      {7, "", [](CallerInfo& c) { c.UserName = "Grace Hopkins"; }},
      {7, " ", [](CallerInfo& c) { c.UserName = " "; }},
      {9, "9.5", [](CallerInfo& c) { c.MinutesText = "9.5"; }},
      {10, "0", [](CallerInfo& c) { c.GraphicsText = ""; }},
      {10, "2", [](CallerInfo& c) { c.GraphicsText = "2"; }},
      {10, "3", [](CallerInfo& c) { c.GraphicsText = "1"; }},
      {10, "17", [](CallerInfo& c) { c.GraphicsText = "1"; }},
      {10, "-1", [](CallerInfo& c) { c.GraphicsText = ""; }},
      {10, "ANSI", [](CallerInfo& c) { c.GraphicsText = ""; }},
      {11, "", [](CallerInfo& c) { c.NodeText = ""; }},
  };
  for (const Case& c : cases) {
    CallerInfo expected = FixtureOf(kDoor32Sys).caller;
    // These functions dereference the handed-over line without a check, which holds because the
    // DOOR32.SYS fixture's record sets it.
    c.change(expected);
    EXPECT_EQ(ParseDropFile(kDoor32Sys, WithLine("DOOR32.SYS", c.line, c.text)), expected)
        << "line " << c.line << ": \"" << c.text << '"';
  }
}

// A file that ends early gives the lines and bytes it holds; a field whose
// line or bytes are missing is empty.
TEST(ParseDropFile, ShortFiles) {
  struct Case {
    DropFileKind kind;
    Text contents;
    CallerInfo expected;
  };
  // Ten lines end at the name. The first DOOR.SYS case below also cuts the final CR LF, to show
  // that a last line without its ending still counts.
  const Text doorSysTen = FirstLines("DOOR.SYS", 10);
  const Case cases[] = {
      {kDorInfo, "", {"", "", "", "", "1", ""}},
      {kDorInfo, FirstLines("DORINFO1.DEF", 7), {"", "", "19200 BAUD,N,8,1", "1", "1", ""}},
      {kDorInfo, FirstLines("DORINFO1.DEF", 11), {"Martin Kessler", "", "19200 BAUD,N,8,1", "1", "1", ""}},
      {kDoorSys, doorSysTen.substr(0, doorSysTen.size() - 2), {"Lisa O'Brien", "", "38400 Baud", "1", "", "", "1"}},
      {kDoorSys, FirstLines("DOOR.SYS", 1), {"", "", "", "1", "", ""}},
      {kDoorSys, FirstLines("DOOR.SYS", 4), {"", "", "38400 Baud", "1", "", "", "1"}},
      {kInfoBbs, FirstLines("INFO.BBS", 4), {"Peter Van Dyke", "", "14400", "1", "", ""}},
      {kCallInfo, FirstLines("CALLINFO.BBS", 5), {"Susan Miller-Jones", "", "9600 Baud", "", "", "74"}},
      {kCallInfo, FirstLines("CALLINFO.BBS", 28), {"Susan Miller-Jones", "", "9600 Baud", "", "1", "74"}},
      {kSfDat, FirstLines("SFDOORS.DAT", 6), {"Tom Hargreaves", "", "2400 Baud", "1", "", ""}},
      {kChainTxt, FirstLines("CHAIN.TXT", 15), {"Nina Petrova", "", "", "", "1", ""}},
      {kChainTxt, "\r\r", {"", "", "", "", "", ""}},
      {kPcBoard, Fixture("PCBOARD.SYS").substr(0, 111), {"James T. Kirkwood", "", "9600", "", "1", "107"}},
      {kPcBoard, Fixture("PCBOARD.SYS").substr(0, 100), {"James T. Kirkwoo", "", "9600", "", "1", ""}},
      {kPcBoard, Fixture("PCBOARD.SYS").substr(0, 20), {"", "", "96", "", "1", ""}},
      {kPcBoard, Fixture("PCBOARD.SYS").substr(0, 11), {"", "", "", "", "", ""}},
      {kDoor32Sys, "", {"", "", "", "", "", ""}},
      {kDoor32Sys, FirstLines("DOOR32.SYS", 1), {"", "", "", "1", "", "", "", InheritedLine{-1, kTelnetProtocol}}},
      {kDoor32Sys, FirstLines("DOOR32.SYS", 6), {"Grace Hopkins", "", "115200 Baud", "1", "", "", "", InheritedLine{7, kTelnetProtocol}}},
      {kDoor32Sys, FirstLines("DOOR32.SYS", 10), {"Amazing Grace", "", "115200 Baud", "1", "1", "118", "", InheritedLine{7, kTelnetProtocol}}},
  };
  for (const Case& c : cases) {
    // The message gives the kind and the byte count, which together pick out the case, as the
    // contents may be binary or long.
    EXPECT_EQ(ParseDropFile(c.kind, c.contents), c.expected) << "kind " << c.kind << ", " << c.contents.size()
                                                              << " bytes";
  }
}

TEST(ParseDropFile, KindsWithoutATableGiveEmptyFields) {
  EXPECT_EQ(ParseDropFile(kLocalDropFile, "x"), ReadDropFile(RealKernel(), ""));
  EXPECT_EQ(ParseDropFile(kNoDropFile, Fixture("DOOR.SYS")), CallerInfo{});
}

}  // namespace
}  // namespace vorn
