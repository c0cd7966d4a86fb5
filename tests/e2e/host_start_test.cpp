// The ways BBS hosts start a door, each a whole call on the real program
// with nothing of ours set (no VORN_ variable): the caller's PTY as standard
// input, output and error and controlling terminal, left cooked, as
// ENiGMA-style hosts spawn doors, with DOOR32.SYS 0/0, DOOR32.SYS 2/-1 and a
// local-mode DOOR.SYS, the door itself the session leader or the child of a
// wrapper shell that leads the session; a socket handed over as a descriptor that DOOR32.SYS
// names; socat's EXEC, with the door's standard input and output a socket
// pair or two pipes. In each, the caller registers, lists and quits, the door
// ends with status 0, and the caller's ESC j, ESC c, ESC h, ESC r and ESC =
// (Alt keys on a console) reach nothing: no shell, no chat, no hang-up, no
// return to the BBS. Under each host that runs the door on the caller's PTY,
// VORN_CONSOLE naming that PTY by any name (/dev/tty, /dev/stdin,
// /proc/self/fd/0, a link, its /dev/pts path) gives the same: the Alt keys
// reach nothing, and no byte of a console picture reaches the caller.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/HostStartedCall.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

enum class Host {
  kCallerPty,           // the PTY slave as descriptors 0, 1 and 2 and the controlling terminal, TERM=xterm
  kCallerPtyShell,      // the same, the door a child of a /bin/sh wrapper that leads the session and does not exec it
  kCallerPtyOwnErrors,  // the same as kCallerPty, but standard error a log file of the host's
  kHandedSocket,        // one end of a socket pair as kHandedLine, standard input and output /dev/null
  kSocatExec,           // socat STDIO EXEC:<door>: the door's standard input and output one socket
  kSocatPipes,          // socat STDIO EXEC:<door>,pipes: the door's standard input and output two pipes
};

struct HostCase {
  const char* name;
  Host host;
  const char* dropFileName;
  std::string dropFile;
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

// DOOR32.SYS as hosts write it: comm type, descriptor, speed, board, user
// id, real name, handle, security, minutes, emulation, node.
std::string Door32Sys(const std::string& commType, const std::string& descriptor) {
  std::string file;
  for (const std::string& line : {commType, descriptor, std::string("115200"), std::string("Vorn Test BBS"),
                                  std::string("17"), std::string("Hank Realname"), std::string("Hank Door32"),
                                  std::string("50"), std::string("546"), std::string("1"), std::string("3")}) {
    file += line + "\r\n";
  }
  return file;
}

std::string LocalDoorSys() {
  std::string file = DoorSys("John Caller", "30");
  return file.replace(0, file.find("\r\n"), "COM0:");
}

const HostCase kCallerPtyHosts[] = {
    {"CallerPtyDoor32Type0", Host::kCallerPty, "door32.sys", Door32Sys("0", "0")},
    {"CallerPtyDoor32NoHandle", Host::kCallerPty, "door32.sys", Door32Sys("2", "-1")},
    {"CallerPtyLocalDoorSys", Host::kCallerPty, "DOOR.SYS", LocalDoorSys()},
    {"CallerPtyThroughAShell", Host::kCallerPtyShell, "door32.sys", Door32Sys("0", "0")},
    {"CallerPtyDoorSysCom1", Host::kCallerPty, "DOOR.SYS", DoorSys("John Caller", "30")},
};

const HostCase kOtherHosts[] = {
    {"HandedSocketDoor32", Host::kHandedSocket, "door32.sys", Door32Sys("2", std::to_string(kHandedLine))},
    {"SocatExec", Host::kSocatExec, "DOOR.SYS", DoorSys("John Caller", "30")},
    {"SocatExecPipes", Host::kSocatPipes, "door32.sys", Door32Sys("2", "-1")},
};

std::vector<HostCase> AllHosts() {
  std::vector<HostCase> hosts(std::begin(kCallerPtyHosts), std::end(kCallerPtyHosts));
  hosts.insert(hosts.end(), std::begin(kOtherHosts), std::end(kOtherHosts));
  return hosts;
}

// What VORN_CONSOLE says, given the caller's PTY and a scratch folder.
using ConsoleName = std::string (*)(const std::string& pty, const std::string& scratch);

struct ConsoleNameCase {
  const char* name;
  ConsoleName path;
};

void PrintTo(const ConsoleNameCase& c, std::ostream* out) { *out << c.name; }

// Every name that leads to the caller's PTY: the controlling terminal, the
// descriptors it is, a link to it and its own path.
const ConsoleNameCase kNamesOfTheCallersPty[] = {
    {"DevTty", [](const std::string&, const std::string&) { return std::string("/dev/tty"); }},
    {"DevStdin", [](const std::string&, const std::string&) { return std::string("/dev/stdin"); }},
    {"ProcSelfFd0", [](const std::string&, const std::string&) { return std::string("/proc/self/fd/0"); }},
    {"LinkToPty",
     [](const std::string& pty, const std::string& scratch) {
       fs::create_symlink(pty, scratch + "/console");
       return scratch + "/console";
     }},
    {"PtyPath", [](const std::string& pty, const std::string&) { return pty; }},
};

// The door started as the host starts it, the test as the caller on the
// line's other end.
class HostStartedDoor : public HostStartedCall {
 public:
  HostStartedDoor(DoorDirectory& directory, const HostCase& how, std::vector<std::string> environment = {},
                  ConsoleName console = nullptr)
      : HostStartedCall(how.host == Host::kCallerPty || how.host == Host::kCallerPtyShell ||
                                how.host == Host::kCallerPtyOwnErrors
                            ? LineDevice::kPty
                            : LineDevice::kSocket),
        environment_(std::move(environment)),
        console_(console),
        directory_(directory),
        how_(how),
        scratch_(directory.NewScratch()) {
    if (!how.dropFile.empty()) directory_.Write(how.dropFileName, how.dropFile);  // empty: the host names no file
    // A shell that would show it ran: the caller must never start it.
    directory_.Write("shell.sh", "#!/bin/sh\necho $$ > shell.pid\nexec /bin/sh\n");
    fs::permissions(directory_.Path() + "/shell.sh", fs::perms::owner_exec, fs::perm_options::add);
    if (line_.IsTerminal()) lineBefore_ = line_.SlaveTermios();
    Start();
  }

  std::string OnTheWire(std::string_view bytes) const override { return std::string(bytes); }

  bool CallerSees(std::string_view utf8) { return line_.WaitFor(utf8); }
  bool LineSettingsRestored() const { return SameTermios(lineBefore_, line_.SlaveTermios()); }
  std::string Log() const { return ReadFile(scratch_ + "/errors.log"); }
  std::string Describe() const {
    return "caller's screen:\n" + line_.Screen().ScreenText() + "standard error (or socat's):\n" + Log();
  }

 protected:
  const DoorDirectory& Directory() const override { return directory_; }

 private:
  void Start() {
    const int log = ::open((scratch_ + "/errors.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ChildLaunch launch;
    launch.directory = directory_.Path();
    launch.environment = environment_;
    launch.environment.push_back("SHELL=" + directory_.Path() + "/shell.sh");
    if (console_) launch.environment.push_back("VORN_CONSOLE=" + console_(line_.SlavePath(), scratch_));
    const std::string door = std::string(VORN_DOOR_BINARY) + " " + how_.dropFileName;
    switch (how_.host) {
      case Host::kCallerPty:
      case Host::kCallerPtyShell:
      case Host::kCallerPtyOwnErrors:
        launch.argv = {VORN_DOOR_BINARY, how_.dropFileName};
        if (how_.host == Host::kCallerPtyShell) launch.argv = {"/bin/sh", "-c", door + "; exit $?"};
        launch.input = launch.output = line_.SlaveFd();
        launch.errors = how_.host == Host::kCallerPtyOwnErrors ? log : line_.SlaveFd();
        launch.inputIsControllingTerminal = true;
        launch.environment.push_back("TERM=xterm");
        break;
      case Host::kHandedSocket:
        launch.argv = {VORN_DOOR_BINARY, how_.dropFileName};
        launch.handed = line_.SlaveFd();
        launch.handedAs = kHandedLine;
        launch.errors = log;
        break;
      case Host::kSocatExec:
      case Host::kSocatPipes:
        launch.argv = {"/usr/bin/socat", "STDIO", "EXEC:" + door + (how_.host == Host::kSocatPipes ? ",pipes" : "")};
        launch.input = launch.output = line_.SlaveFd();
        launch.errors = log;
        break;
    }
    child_ = std::make_unique<ChildProcess>(launch);
    ::close(log);
    doorPid_ = child_->Pid();
    const bool wrapped = how_.host == Host::kCallerPtyShell || how_.host == Host::kSocatExec || how_.host == Host::kSocatPipes;
    if (wrapped) doorPid_ = WrappersChild();
  }

  // The door is the one child of socat or of the wrapper shell.
  pid_t WrappersChild() {
    const std::string children = "/proc/" + std::to_string(child_->Pid()) + "/task/" +
                                 std::to_string(child_->Pid()) + "/children";
    pid_t pid = -1;
    PollUntil(
        kScreenWait, [&] { return (std::ifstream(children) >> pid) && pid > 0; },
        [] { std::this_thread::sleep_for(Milliseconds(5)); });
    return pid;
  }

  std::vector<std::string> environment_;
  ConsoleName console_;
  DoorDirectory& directory_;
  HostCase how_;
  std::string scratch_;
  termios lineBefore_{};
};

class HostStartTest : public ::testing::TestWithParam<HostCase> {
 protected:
  DoorDirectory directory_;
};

// On a console these five are Alt-J (shell), Alt-C (chat), Alt-H (hang up),
// Alt-R (back to the BBS) and Alt-= (a minute more). The player list's key
// wait polls the hot keys: the caller types them there.
constexpr std::string_view kSysopKeysAsACallerTypesThem = "\x1bj\x1b" "c\x1bh\x1br\x1b=";

void ExpectAWholeCallInWhichTheCallersAltKeysReachNothing(HostStartedDoor& door, const DoorDirectory& directory) {
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(door.RegisterThenList("Hank", "HD", "Hill Valley")) << door.Describe();
  EXPECT_EQ(directory.Read("PLAYERS.LST"), "Hank\r\nHD\r\nHill Valley\r\n");

  size_t mark = door.Received();
  door.CallerTypes(kSysopKeysAsACallerTypesThem);  // the first ESC ends the list; the rest meet the menu
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.Line().Quiet(Milliseconds(1500));
  EXPECT_TRUE(door.Running()) << door.Describe();
  EXPECT_FALSE(fs::exists(directory.Path() + "/shell.pid")) << "the caller started the sysop's shell";
  const std::string seen = door.Line().Received();
  for (const char* power : {"Chat Mode", "shelled to DOS", "Hanging Up", "Returning to BBS"}) {
    EXPECT_EQ(seen.find(power), std::string::npos) << power << "\n" << door.Describe();
  }

  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_FALSE(fs::exists(directory.Path() + "/shell.pid"));
  EXPECT_EQ(door.Line().Received().find("vornsign"), std::string::npos) << "nothing for the sysop on the caller's line";
  if (door.Line().IsTerminal()) {
    EXPECT_TRUE(door.LineSettingsRestored());
  }
}

TEST_P(HostStartTest, AWholeCallInWhichTheCallersAltKeysReachNothing) {
  HostStartedDoor door(directory_, GetParam());
  ExpectAWholeCallInWhichTheCallersAltKeysReachNothing(door, directory_);
}

// What only a console picture sends: the alternate screen (entered or
// left) and the hidden cursor every frame is drawn under. The door never
// sends them to a caller.
constexpr std::string_view kConsolePictureBytes[] = {"\x1b[?1049", "\x1b[?25l"};

class ConsoleNamedTest : public ::testing::TestWithParam<std::tuple<HostCase, ConsoleNameCase>> {
 protected:
  DoorDirectory directory_;
};

TEST_P(ConsoleNamedTest, TheCallersPtyByAnyNameIsNeverTheConsole) {
  const auto& [how, console] = GetParam();
  HostStartedDoor door(directory_, how, {}, console.path);
  ExpectAWholeCallInWhichTheCallersAltKeysReachNothing(door, directory_);
  const std::string seen = door.Line().Received();
  for (const std::string_view bytes : kConsolePictureBytes) {
    EXPECT_EQ(seen.find(bytes), std::string::npos) << "a console picture reached the caller\n" << door.Describe();
  }
}

// What the sysop must learn goes where the sysop looks, never to the caller:
// the door's standard error is the caller's PTY here, so the lines go to the
// call log (and the system log) instead.
class SysopsLinesTest : public ::testing::Test {
 protected:
  std::vector<std::string> CallLog() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(log_));
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find('\t')));
    return lines;
  }

  DoorDirectory directory_;
  const std::string log_ = directory_.NewScratch() + "/calls.log";
};

TEST_F(SysopsLinesTest, ARefusedStartTellsTheSysopAndNotTheCaller) {
  struct Case {
    const char* name;
    HostCase how;
    std::vector<std::string> environment;
    std::string logged;
  };
  const Case cases[] = {
      {"a drop file that is not there", {"", Host::kCallerPty, "gone/door32.sys", ""}, {"VORN_LOG=" + log_},
       "\t\t\tERROR: GONE/DOOR32.SYS not found or BBS type not recognized\t0"},
      {"a drop file that is not there, through a wrapper shell", {"", Host::kCallerPtyShell, "gone/door32.sys", ""},
       {"VORN_LOG=" + log_}, "\t\t\tERROR: GONE/DOOR32.SYS not found or BBS type not recognized\t0"},
      {"a drop file that is not there, VORN_CONSOLE the caller's terminal",
       {"", Host::kCallerPty, "gone/door32.sys", ""},
       {"VORN_LOG=" + log_, "VORN_CONSOLE=/dev/tty"},
       "\t\t\tERROR: GONE/DOOR32.SYS not found or BBS type not recognized\t0"},
      {"a descriptor the BBS did not hand over", {"", Host::kCallerPty, "door32.sys", Door32Sys("2", "9")},
       {"VORN_LOG=" + log_},
       "\t3\tHank Door32\tDOOR32.SYS names descriptor 9 for the caller's line, which the BBS did not hand to the "
       "door\t0"},
      {"a local start whose console cannot be opened", {"", Host::kHandedSocket, "DOOR.SYS", LocalDoorSys()},
       {"VORN_LOG=" + log_, "VORN_CONSOLE=/nonexistent/tty"},
       "\t\t\tLocal mode (the drop file names no port) needs the console VORN_CONSOLE names, and "
       "/nonexistent/tty cannot be opened as a terminal.\t0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_);
    HostStartedDoor door(directory_, c.how, c.environment);
    EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
    door.Line().Pump(Milliseconds(100));
    EXPECT_EQ(door.Received(), 0u) << door.Describe();
    const std::vector<std::string> logged = CallLog();
    ASSERT_EQ(logged.size(), 1u) << ReadFile(log_);
    EXPECT_EQ(logged[0], c.logged);
  }
}

// A console socket that cannot be placed leaves the call headless; the
// sysop learns why where the sysop looks, the caller sees a whole call.
TEST_F(SysopsLinesTest, AConsoleSocketThatCannotBePlacedIsNotToldToTheCaller) {
  HostStartedDoor door(directory_, {"", Host::kCallerPty, "door32.sys", Door32Sys("2", "-1")},
                       {"VORN_CONSOLE=listen:/nonexistent/node3.sock"});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_EQ(door.Line().Received().find("console socket"), std::string::npos) << door.Describe();
}

// Under a host with no syslog the call log is where the sysop learns that
// the console socket could not be placed (here in a folder anyone may
// write to): one line when it is refused, then what the caller's line was
// settled on, then the call's end.
TEST_F(SysopsLinesTest, AConsoleSocketThatCannotBePlacedIsWrittenToTheCallLog) {
  const std::string open = directory_.NewScratch() + "/open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  HostStartedDoor door(directory_, {"", Host::kCallerPty, "door32.sys", Door32Sys("2", "-1")},
                       {"VORN_LOG=" + log_, "VORN_CONSOLE=listen:" + open + "/node3.sock"});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  const std::vector<std::string> logged = CallLog();
  ASSERT_EQ(logged.size(), 3u) << ReadFile(log_);
  EXPECT_EQ(logged[0].rfind("\t3\tHank Door32\t", 0), 0u) << logged[0];
  EXPECT_NE(logged[0].find("\tno sysop's console socket ("), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("); the call goes on headless\t0"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find("\tthe caller's terminal: "), std::string::npos) << logged[1];
  EXPECT_NE(logged[2].find("Returning to BBS"), std::string::npos) << logged[2];
}

// A named console that is the caller's terminal is refused with one line
// for the sysop, whether the drop file names a port or not.
TEST_F(SysopsLinesTest, AConsoleThatIsTheCallersTerminalIsToldToTheSysopOnce) {
  const HostCase hosts[] = {
      {"DOOR.SYS COM1:", Host::kCallerPtyOwnErrors, "DOOR.SYS", DoorSys("John Caller", "30")},
      {"DOOR.SYS COM0:", Host::kCallerPtyOwnErrors, "DOOR.SYS", LocalDoorSys()},
  };
  for (const HostCase& how : hosts) {
    SCOPED_TRACE(how.name);
    HostStartedDoor door(directory_, how, {"VORN_CONSOLE=/dev/tty"});
    ASSERT_TRUE(door.ReachMenu()) << door.Describe();
    door.ChooseMenuItem(4);
    EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
    EXPECT_EQ(door.Log(),
              "vornsign: VORN_CONSOLE names /dev/tty, which is the caller's terminal: it is not used as the console\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostStartTest, ::testing::ValuesIn(AllHosts()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Hosts, ConsoleNamedTest,
                         ::testing::Combine(::testing::ValuesIn(kCallerPtyHosts),
                                            ::testing::ValuesIn(kNamesOfTheCallersPty)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vorn::e2e
