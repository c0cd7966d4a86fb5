// The sysop's shell (Alt-J) on the real program: a shell with job control on
// a terminal of its own, shown on the console over the door's banner, with the
// console as the door's controlling terminal and as a plain terminal device;
// the sysop's Ctrl-C stops only the shell's job, and signals from outside end
// the call with the shell and its jobs gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr Milliseconds kEndBound{3000};  // the shell's hang-up, then the end (carrier loss pauses a second)
constexpr const char* kPrompt = kTestShellPrompt;

DoorOptions ShellDoor(const DoorDirectory& directory, ConsoleKind console) {
  DoorOptions options;
  options.console = console;
  UseTestShell(directory, options);
  return options;
}

bool ReachShell(DoorSession& door) {
  if (!door.ReachPlayerList()) return false;
  door.SysopAlt('j');
  return door.CallerSees("The Sysop has shelled to DOS...") && door.ConsoleRowShows(5, kPrompt);
}

void SysopTypes(DoorSession& door, const std::string& line) { door.Console().SendBytes(line); }

// Gone, or a zombie about to be reaped by whoever inherited it.
bool ProcessGone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.compare(close + 1, 3, " Z ") == 0;
}

bool ProcessesGone(DoorSession& door, const std::vector<std::string>& pids) {
  return door.Line().PumpUntil([&] { return std::ranges::all_of(pids, ProcessGone); });
}

std::string PidIn(const DoorDirectory& directory, const std::string& file) {
  std::string pid = directory.Read(file);
  pid.erase(pid.find_last_not_of('\n') + 1);
  return pid;
}

// The shell has a child running this command line (arguments joined by blanks).
bool ShellRunsChild(const std::string& shellPid, const std::string& command) {
  std::ifstream children("/proc/" + shellPid + "/task/" + shellPid + "/children");
  for (std::string child; children >> child;) {
    std::ifstream cmdline("/proc/" + child + "/cmdline");
    std::string line((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line == command + " ") return true;
  }
  return false;
}

// Back from the player list to the menu, then the menu's quit: the door's status.
bool QuitFromThePlayerList(DoorSession& door) {
  const size_t back = door.Received();
  door.CallerTypes("\r");
  if (!door.MenuShownSince(back)) return false;
  door.ChooseMenuItem(4);
  return door.WaitForEnd() == 0;
}

class SysopShellTest : public ::testing::TestWithParam<ConsoleKind> {
 protected:
  DoorDirectory directory_;
};

TEST_P(SysopShellTest, BannerPromptAtRowFiveJobControlResizeAndRedrawAfterExit) {
  DoorSession door(directory_, ShellDoor(directory_, GetParam()));
  ASSERT_TRUE(ReachShell(door)) << door.Describe();
  EXPECT_TRUE(door.Console().Shows("Sysop DOS Shell Function:")) << door.Describe();
  EXPECT_TRUE(door.Console().Shows("Type EXIT to return to door")) << door.Describe();

  SysopTypes(door, "sleep 30 &\r");
  SysopTypes(door, "jobs\r");
  EXPECT_TRUE(door.ConsoleSees("Running")) << door.Describe();
  EXPECT_TRUE(door.ConsoleSees("sleep 30 &")) << door.Describe();
  EXPECT_FALSE(door.Console().Shows("job control")) << door.Describe();
  EXPECT_FALSE(door.Console().Shows("terminal process group")) << door.Describe();

  // Ctrl-C is the shell's terminal's: it stops the foreground job, not the door.
  SysopTypes(door, "sleep 100\r");
  ASSERT_TRUE(door.Line().PumpUntil([&] { return ShellRunsChild(PidIn(directory_, "shell.pid"), "sleep 100"); }));
  SysopTypes(door, "\x03");
  SysopTypes(door, "echo $((6 * 7))x\r");
  EXPECT_TRUE(door.ConsoleSees("42x")) << door.Describe();
  EXPECT_TRUE(door.Running());

  // The shell's terminal has the console's size, and follows a resize.
  SysopTypes(door, "stty size\r");
  EXPECT_TRUE(door.ConsoleSees("25 80")) << door.Describe();
  door.Console().Resize(100, 30);
  SysopTypes(door, "clear; stty size\r");
  EXPECT_TRUE(door.ConsoleSees("30 100")) << door.Describe();
  door.Console().Resize(80, 25);

  SysopTypes(door, "exit\r");
  EXPECT_TRUE(door.CallerSees("The Sysop has Returned from DOS, Thanks for Waiting!")) << door.Describe();
  EXPECT_TRUE(door.ConsoleRowShows(24, "VORN SIGN UP")) << door.Describe();
  EXPECT_TRUE(door.Line().PumpUntil([&] { return !door.Console().Shows(kPrompt); })) << door.Describe();
  EXPECT_TRUE(door.ConsoleRowShows(25, "John Caller")) << door.Describe();

  EXPECT_TRUE(QuitFromThePlayerList(door)) << door.Describe();
  EXPECT_TRUE(door.LineSettingsRestored());
  EXPECT_TRUE(door.ConsoleSettingsRestored());
}

// The sysop's terminal goes away under the shell: the shell is hung up and
// the door goes on headless for the caller.
TEST_P(SysopShellTest, AConsoleGoneEndsTheShellAndTheCallGoesOn) {
  DoorSession door(directory_, ShellDoor(directory_, GetParam()));
  ASSERT_TRUE(ReachShell(door)) << door.Describe();
  const std::string shell = PidIn(directory_, "shell.pid");
  door.Console().KillServer();
  EXPECT_TRUE(door.CallerSees("The Sysop has Returned from DOS, Thanks for Waiting!")) << door.Describe();
  EXPECT_TRUE(ProcessesGone(door, {shell}));
  EXPECT_TRUE(QuitFromThePlayerList(door)) << door.Describe();
  EXPECT_TRUE(door.LineSettingsRestored());
}

// A shell that cannot be run: the console says why on the prompt's row, the
// caller hears the sysop is back, and the call goes on.
TEST_P(SysopShellTest, AShellThatCannotStartSaysWhyOnTheConsole) {
  DoorOptions options;
  options.console = GetParam();
  options.environment.push_back("SHELL=/nonexistent/sh");
  DoorSession door(directory_, options);
  ASSERT_TRUE(door.ReachPlayerList()) << door.Describe();
  door.SysopAlt('j');
  EXPECT_TRUE(door.CallerSees("The Sysop has Returned from DOS, Thanks for Waiting!")) << door.Describe();
  EXPECT_TRUE(door.ConsoleRowShows(5, "The shell /nonexistent/sh cannot be run: No such file or directory"))
      << door.Describe();
  EXPECT_TRUE(QuitFromThePlayerList(door)) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(Consoles, SysopShellTest, ::testing::Values(ConsoleKind::kTmux, ConsoleKind::kTmuxDevice),
                         [](const auto& info) {
                           return info.param == ConsoleKind::kTmux ? std::string("ControllingTerminal")
                                                                   : std::string("TerminalDevice");
                         });

struct OutsideSignal {
  const char* name;
  int signal;
  ConsoleKind console;
};

void PrintTo(const OutsideSignal& c, std::ostream* out) { *out << c.name; }

const OutsideSignal kOutsideSignals[] = {
    {"Sigterm", SIGTERM, ConsoleKind::kTmux},
    {"Sigint", SIGINT, ConsoleKind::kTmux},
    {"Sighup", SIGHUP, ConsoleKind::kTmux},
    {"SighupWithTheConsoleAsDevice", SIGHUP, ConsoleKind::kTmuxDevice},
};

class ShellSignalTest : public ::testing::TestWithParam<OutsideSignal> {
 protected:
  DoorDirectory directory_;
};

TEST_P(ShellSignalTest, EndsTheCallWithTheShellAndItsJobsGone) {
  DoorSession door(directory_, ShellDoor(directory_, GetParam().console));
  ASSERT_TRUE(ReachShell(door)) << door.Describe();
  SysopTypes(door, "sleep 100 & echo $! > job.pid\r");
  SysopTypes(door, "sleep 200\r");
  ASSERT_TRUE(door.ConsoleSees("sleep 200")) << door.Describe();
  ASSERT_TRUE(door.Line().PumpUntil([&] { return !PidIn(directory_, "job.pid").empty(); }));
  const std::vector<std::string> shellProcesses = {PidIn(directory_, "shell.pid"), PidIn(directory_, "job.pid")};

  door.SignalDoor(GetParam().signal);
  EXPECT_EQ(door.WaitForEnd(kEndBound), 0) << door.Describe();
  EXPECT_TRUE(door.LineSettingsRestored());
  EXPECT_TRUE(door.ConsoleSettingsRestored());
  EXPECT_TRUE(ProcessesGone(door, shellProcesses)) << shellProcesses[0] << " " << shellProcesses[1];
}

INSTANTIATE_TEST_SUITE_P(Signals, ShellSignalTest, ::testing::ValuesIn(kOutsideSignals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
