// The call's end as the sysop reads it: the console's closing line and the
// call log's lines, with outside texts unable to act on a terminal or split
// the log, and appends that fail without leaving anything half written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/CallLog.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

std::time_t LocalNoon() {
  std::tm noon{};
  noon.tm_year = 2026 - 1900;
  noon.tm_mon = 11;
  noon.tm_mday = 24;
  noon.tm_hour = 12;
  noon.tm_min = 5;
  noon.tm_sec = 9;
  noon.tm_isdst = -1;
  return std::mktime(&noon);
}

struct LineCase {
  CallEndReport report;
  std::string console;
  std::string log;
};

// The name's ESC, CR and tab would move or colour the sysop's terminal or
// split the log's fields; its CP437 bytes are shown as their glyphs.
const LineCase kLines[] = {
    {{"Hanging Up...", "Anna Berg", "4", 12}, "Call of Anna Berg on node 4 ended after 12 minutes: Hanging Up...",
     "2026-12-24 12:05:09\t4\tAnna Berg\tHanging Up...\t12\n"},
    {{"Returning to BBS...", "Unknown", "", 1}, "Call of Unknown ended after 1 minute: Returning to BBS...",
     "2026-12-24 12:05:09\t\tUnknown\tReturning to BBS...\t1\n"},
    {{"No Carrier, Communication Lost.", "Eve\x1b[2J\r\tX\x7f", "1\n", 0},
     "Call of Eve?[2J??X? on node 1? ended after 0 minutes: No Carrier, Communication Lost.",
     "2026-12-24 12:05:09\t1?\tEve?[2J??X?\tNo Carrier, Communication Lost.\t0\n"},
    {{"Hanging Up...", "J\x81rgen \xB0\xDB", "", 3}, "Call of J\u00fcrgen \u2591\u2588 ended after 3 minutes: Hanging Up...",
     "2026-12-24 12:05:09\t\tJ\u00fcrgen \u2591\u2588\tHanging Up...\t3\n"},
    {{"", "", "", 0}, "Call of  ended after 0 minutes: ", "2026-12-24 12:05:09\t\t\t\t0\n"},
    // A caller named "-" is not taken for a missing name.
    {{"Hanging Up...", "-", "-", 2}, "Call of - on node - ended after 2 minutes: Hanging Up...",
     "2026-12-24 12:05:09\t-\t-\tHanging Up...\t2\n"},
    // A drop file's name line may be kilobytes long: 80 characters of it are shown.
    {{"Hanging Up...", Text(70000, 'x'), "7", 1}, "Call of " + Text(80, 'x') + "... on node 7 ended after 1 minute: Hanging Up...",
     "2026-12-24 12:05:09\t7\t" + Text(80, 'x') + "...\tHanging Up...\t1\n"},
};

TEST(CallLog, LinesShowTheReportWithControlBytesAsQuestionMarks) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.console);
    EXPECT_EQ(ConsoleCallEndLine(c.report), c.console);
    EXPECT_EQ(CallLogLine(RealKernel(), c.report, LocalNoon()), c.log);
  }
}

// A registration's texts as stored: control codes as '?', CP437 as glyphs.
TEST(CallLog, ARegistrationLineShowsTheNodeAndTheThreeTextsAsStored) {
  EXPECT_EQ(RegistrationLogLine(RealKernel(), {"4", {"carol", "M\x81ller\x1b[2J", ""}}, LocalNoon()),
            "2026-12-24 12:05:09\t4\tRegistered\tcarol\tM\u00fcller?[2J\t\n");
  EXPECT_EQ(RegistrationLogLine(RealKernel(), {"", {"a\tb", "c\r\nd", "\x9b"}}, LocalNoon()),
            "2026-12-24 12:05:09\t\tRegistered\ta?b\tc??d\t\u00a2\n");
}

class CallLogFile : public ::testing::Test {
 protected:
  const testing::TempDoorDirectory directory_;
  std::string refusal_;
};

TEST_F(CallLogFile, EachEndAppendsOneWholeLine) {
  const std::string path = directory_.Path() + "/calls.log";
  ASSERT_TRUE(AppendCallLog(RealKernel(), path, {"Hanging Up...", "Anna Berg", "4", 12}, refusal_));
  ASSERT_TRUE(AppendCallLog(RealKernel(), path, {"Returning to BBS...", "Bob Stone", "", 2}, refusal_));
  const std::string log = testing::FileBytes(path);
  const size_t firstEnd = log.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_EQ(log.substr(19, firstEnd + 1 - 19), "\t4\tAnna Berg\tHanging Up...\t12\n");
  EXPECT_EQ(log.substr(firstEnd + 1 + 19), "\t\tBob Stone\tReturning to BBS...\t2\n");
}

TEST_F(CallLogFile, AnUnwritableLogReportsFailure) {
  const std::string inDirectory = directory_.Path() + "/gone/calls.log";
  EXPECT_FALSE(AppendCallLog(RealKernel(), directory_.Path(), {"Hanging Up...", "Anna Berg", "4", 12}, refusal_))
      << "a directory";
  EXPECT_FALSE(AppendCallLog(RealKernel(), inDirectory, {"Hanging Up...", "Anna Berg", "4", 12}, refusal_))
      << "no such directory";
  EXPECT_FALSE(AppendCallLog(RealKernel(), "/dev/full", {"Hanging Up...", "Anna Berg", "4", 12}, refusal_));
  const std::string fifo = directory_.Path() + "/fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(AppendCallLog(RealKernel(), fifo, {"Hanging Up...", "Anna Berg", "4", 12}, refusal_))
      << "a FIFO, opened without waiting";
}

}  // namespace
}  // namespace vorn
