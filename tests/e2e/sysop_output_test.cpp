// What the real program tells the sysop outside the call's screens: the call
// log over several calls and when it cannot be written, the drop-file error
// on standard error and never on the caller's line, --help and --version,
// and the usage line of an --attach without its socket.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr size_t kStampWidth = 19;  // "2026-12-24 16:30:05"

class SysopOutputTest : public ::testing::Test {
 protected:
  DoorDirectory directory_;
};

DoorOptions LoggedCall(ConsoleKind console, const std::string& caller, const std::string& log,
                       const std::string& dropFilePath = "DOOR.SYS") {
  return {.console = console, .dropFilePath = dropFilePath, .dropFile = DoorSys(caller, "30"),
          .environment = {"VORN_LOG=" + log}};
}

bool QuitFromMenu(DoorSession& door) {
  if (!door.ReachMenu()) return false;
  door.ChooseMenuItem(4);
  return door.WaitForEnd() == 0;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST_F(SysopOutputTest, TwoCallsLeaveTwoLogLines) {
  const std::string log = directory_.NewScratch() + "/calls.log";
  {
    DoorSession first(directory_, LoggedCall(ConsoleKind::kHeadless, "Ann First", log));
    ASSERT_TRUE(QuitFromMenu(first)) << first.Describe();
  }
  {
    DoorSession second(directory_, LoggedCall(ConsoleKind::kStdio, "BOB SECOND", log));
    ASSERT_TRUE(second.ReachMenu()) << second.Describe();
    second.Line().Close();
    ASSERT_EQ(second.WaitForEnd(), 0) << second.Describe();
  }
  const std::vector<std::string> lines = LinesOf(ReadFile(log));
  ASSERT_EQ(lines.size(), 2u) << ReadFile(log);
  EXPECT_EQ(lines[0].substr(kStampWidth), "\t1\tAnn First\tReturning to BBS...\t0");
  EXPECT_EQ(lines[1].substr(kStampWidth), "\t1\tBob Second\tNo Carrier, Communication Lost.\t0");
  EXPECT_LE(lines[0].substr(0, kStampWidth), lines[1].substr(0, kStampWidth));
}

// Each log the door cannot write to: the call runs and ends as without one.
// /dev/full, which anyone may write to, is refused before it is tried, and
// the sysop is told why.
TEST_F(SysopOutputTest, AnUnwritableLogLeavesTheCallUndisturbed) {
  const std::string scratch = directory_.NewScratch();
  for (const std::string& log : {std::string("/dev/full"), scratch, scratch + "/no/such/dir/calls.log"}) {
    SCOPED_TRACE(log);
    DoorSession door(directory_, LoggedCall(ConsoleKind::kTmux, "John Caller", log));
    ASSERT_TRUE(door.ReachMenu()) << door.Describe();
    door.ChooseMenuItem(4);
    EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
    EXPECT_TRUE(door.LineSettingsRestored());
    EXPECT_TRUE(door.ConsoleSettingsRestored());
    EXPECT_TRUE(door.ConsoleSees("Call of John Caller on node 1 ended after 0 minutes: Returning to BBS..."))
        << door.Describe();
    EXPECT_EQ(door.Log(), log == "/dev/full"
                              ? "vornsign: the call log is not written (/dev/full is writable by others)\n"
                              : "");
  }
  struct stat info {};
  EXPECT_EQ(::stat((scratch + "/no").c_str(), &info), -1) << "nothing created on the way";
}

// With the default line the door's standard output is the caller's
// connection: the error goes to standard error and the caller gets nothing.
// A path too long for DOS gets the same line; the log says why.
TEST_F(SysopOutputTest, TheDropFileErrorReachesStandardErrorNotTheCaller) {
  const std::string log = directory_.NewScratch() + "/calls.log";
  const std::string longPath = std::string(60, 'n') + "/DOOR.SYS";
  struct Case {
    std::string path;
    std::string reason;
  };
  for (const Case& c : {Case{"NOTES.TXT", ""},
                        Case{longPath, " (a path longer than 64 characters is refused, as DOS takes none longer)"}}) {
    SCOPED_TRACE(c.path);
    DoorSession door(directory_, LoggedCall(ConsoleKind::kStdio, "John Caller", log, c.path));
    ASSERT_EQ(door.WaitForEnd(), 0) << door.Describe();
    door.Line().Pump(Milliseconds(100));
    std::string upper = c.path;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string line = "ERROR: " + upper + " not found or BBS type not recognized";
    EXPECT_EQ(door.Received(), 0u) << door.Describe();
    EXPECT_EQ(door.Log(), "\n" + line + "\n");
    const std::vector<std::string> logged = LinesOf(ReadFile(log));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().substr(kStampWidth), "\t\t\t" + line + c.reason + "\t0");
  }
}

// A person at a shell who starts the door by hand with a wrong path reads the
// error on the terminal: the shell runs the door as a job, directly or
// through a script, where a host would have made it its terminal's session
// leader (those starts keep the line off the caller's screen).
TEST_F(SysopOutputTest, TheDropFileErrorReachesAPersonAtAnInteractiveShell) {
  const std::string door = ShellQuoted(VORN_DOOR_BINARY);
  const std::string typedLines[] = {
      door + " /wrong/DOOR.SYS",
      "sh -c " + ShellQuoted(door + " /wrong/DOOR.SYS; exit $?"),
  };
  for (const std::string& typed : typedLines) {
    SCOPED_TRACE(typed);
    SysopConsole shell(directory_.NewScratch(), "exec bash --norc --noprofile -i", 200, 25);
    shell.SendBytes("cd " + ShellQuoted(directory_.Path()) + " && " + typed + "; echo \"status $?\"\r");
    EXPECT_TRUE(PollUntil(
        kScreenWait, [&] { return shell.Shows("status 0"); }, [] { std::this_thread::sleep_for(Milliseconds(20)); }))
        << shell.ScreenText();
    EXPECT_TRUE(shell.Shows("ERROR: /WRONG/DOOR.SYS not found or BBS type not recognized")) << shell.ScreenText();
  }
}

struct OptionCase {
  const char* option;
  const char* shows;
};

// Run where a BBS keeps its drop files: the option is not taken for a path.
TEST_F(SysopOutputTest, HelpAndVersionPrintAndExitZeroWithoutAnyDropFile) {
  directory_.Write("DOOR.SYS", DoorSys("John Caller", "30"));
  const OptionCase cases[] = {
      {"--help", "VORN_LOG=<file>"},
      {"--help", "a path longer than 64 characters is refused"},
      {"--version", "vornsign (VORN SIGN UP) 1.00"},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.option);
    const CommandResult result =
        RunCommand({"sh", "-c", "cd \"$0\" && exec \"$1\" \"$2\" 2>&1", directory_.Path(), VORN_DOOR_BINARY, c.option});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find(c.shows), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << "no screen was drawn";
  }
}

// --attach wants exactly one socket; anything else is its usage, never a drop file.
TEST_F(SysopOutputTest, AttachWithoutOneSocketGivesItsUsage) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, {"a.sock", "b.sock"}, {"/run/vornsign", "5", "6"}}) {
    std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec \"$@\" 2>&1", directory_.Path(), VORN_DOOR_BINARY,
                                     "--attach"};
    argv.insert(argv.end(), words.begin(), words.end());
    SCOPED_TRACE(words.size());
    const CommandResult result = RunCommand(argv);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Usage: vornsign --attach SOCKET | NODE | FOLDER NODE\n");
  }
}

}  // namespace
}  // namespace vorn::e2e
