// Outside text as the sysop is shown it: nothing in it acts on a terminal
// (C0, DEL, C1 in UTF-8 and ESC as '?'), a file name's UTF-8 kept, a drop
// file's CP437 as its glyphs; and the notices and the error line that carry
// it, on a file as on a terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/ErrorLine.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/SysopNotices.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

struct ShownCase {
  const char* what;
  Text text;
  Text shown;
};

const ShownCase kShown[] = {
    {"title, clipboard and clear", "x\x1b]0;PWNED\x07\x1b]52;c;aGk=\x07\x1b[2J", "x?]0;PWNED??]52;c;aGk=??[2J"},
    {"tab, CR, LF and DEL", "a\tb\r\nc\x7f", "a?b??c?"},
    {"UTF-8 name kept", "/srv/bbs/M\xC3\xA4nner/\xE2\x98\x83", "/srv/bbs/M\u00e4nner/\u2603"},
    {"C1 CSI and OSC in UTF-8", "a\xC2\x9B" "2J\xC2\x9D" "0;x\xC2\x9C", "a?2J?0;x?"},
    {"C1 bytes alone are CP437", "\x9B\x9D\x85", "\u00a2\u00a5\u00e0"},
    {"CP437 name", "J\x81rgen \xB0\xDB", "J\u00fcrgen \u2591\u2588"},
    {"overlong ESC is no ESC", "\xC0\x9B[2J", "\u2514\u00a2[2J"},
    {"a sequence cut short", "ab\xE2\x98", "ab\u0393\u00ff"},
};

TEST(ShownForSysop, NothingActsOnATerminalAndUtf8AndCp437StayLegible) {
  for (const ShownCase& c : kShown) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShownWhole(c.text), c.shown);
    EXPECT_EQ(ShownForSysop(c.text), c.shown);
  }
}

// A name is cut at 80 bytes, a character the cut falls in kept whole; a line is never cut.
TEST(ShownForSysop, ANameIsCutAndALineIsNot) {
  const Text name = Text(79, 'x') + "\xC3\xA4" + "yz";
  EXPECT_EQ(ShownForSysop(name), Text(79, 'x') + "\u00e4...");
  EXPECT_EQ(ShownWhole(Text(500, 'x') + "\x1b"), Text(500, 'x') + "?");
}

class SysopLines : public ::testing::Test {
 protected:
  // What `write` put on standard error, made a file for the time.
  std::string StandardErrorOf(void (*write)(TextView), TextView line) {
    const std::string path = directory_.Path() + "/errors";
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    write(line);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(file);
    return testing::FileBytes(path);
  }
  const testing::TempDoorDirectory directory_;
};

// A file that standard error went to is read on a terminal later: the line
// in it is shown as it would be shown there.
TEST_F(SysopLines, ANoticeAndTheErrorLineOnAFileHoldNoControlByte) {
  const Text hostile = "/tmp/x\x1b]0;PWNED\x07\xC2\x9B" "2J/DOOR.SYS";
  const Text shown = "/tmp/x?]0;PWNED??2J/DOOR.SYS";
  EXPECT_EQ(StandardErrorOf([](TextView line) { WriteNoticeToStandardError(RealKernel(), line, false); }, hostile),
            "vornsign: " + shown + "\n");
  EXPECT_EQ(StandardErrorOf([](TextView line) { ShowErrorLineOn(RealKernel(), STDERR_FILENO, line); }, hostile),
            "\n" + shown + "\n");
}

}  // namespace
}  // namespace vorn
