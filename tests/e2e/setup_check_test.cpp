// `vornsign --check` in a door folder as a sysop sets it up: a good folder
// gives only "ok" lines and status 0; each fault a sysop makes gives its
// "FAIL" line and status 1. The tests run as root; the check as another user
// (nobody) runs under setpriv.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

// The same number is spelled out in the setpriv arguments in Check() and in the "uid 65534" line
// the table expects, so the three change together.
constexpr uid_t kNobody = 65534;
// The literal is split before "2J" because a hex escape takes every hex digit that follows:
// unsplit, \x9b would swallow the 2. The bytes c2 9b are the UTF-8 form of U+009B.
constexpr const char* kEscapes = "\x1b]0;PWNED\x07\xc2\x9b" "2J";  // a title, a bell and a C1 CSI

struct Fault {
  const char* name;
  std::function<void(const fs::path& door)> make;
  // NAME=value words; SOCKETS in them is replaced by Environment() before they reach Check().
  std::vector<std::string> environment;
  bool asNobody;
  const char* failLine;  // a part of the FAIL line it gives
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fault.
void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

// env -i drops the test process's own environment, so a VORN_ setting there cannot change the
// result. The assignments must stand before the program, since env runs the first word that is not
// an assignment.
CommandResult Check(const fs::path& door, std::vector<std::string> environment, bool asNobody) {
  std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin"};
  argv.insert(argv.end(), environment.begin(), environment.end());
  if (asNobody) argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  argv.insert(argv.end(), {VORN_DOOR_BINARY, "--check", door.string()});
  return RunCommand(argv);
}

// Each row is made and checked in its own test. A row may cause further FAIL lines; only the one
// named here is looked for. The folder made as players.lst is expected to be reported as
// PLAYERS.LST, so that row also covers the case of the name.
const Fault kFaults[] = {
    {"AScreenFileMissing", [](const fs::path& door) { fs::remove(door / "INFO1.ans"); }, {}, false,
     "screen file INFO1.ans: not found"},
    {"PlayersLstAFolder", [](const fs::path& door) { fs::create_directory(door / "players.lst"); }, {}, false,
     "PLAYERS.LST writable by this user: not a plain file"},
    {"PlayersLstNotWritableByTheChecker",
     [](const fs::path& door) {
       std::ofstream(door / "PLAYERS.LST") << "";
       // Lets nobody pass through the parent folder to the door's, so that the refusal comes from
       // the file itself.
       fs::permissions(door.parent_path(), fs::perms::others_exec, fs::perm_options::add);
     },
     {}, true, "PLAYERS.LST writable by this user: Permission denied"},
    {"FolderWritableByOthers", [](const fs::path& door) { fs::permissions(door, fs::perms::all); }, {}, false,
     "is writable by others"},
    {"FolderWritableByItsGroup",
     [](const fs::path& door) { fs::permissions(door, fs::perms::group_write, fs::perm_options::add); }, {}, false,
     "is writable by its group"},
    {"StickySocketFolderWritableByItsGroup",
     [](const fs::path& door) {
       fs::create_directory(door.parent_path() / "sockets");
       // Replaces the whole mode, whatever the umask gave: 1770. Others get nothing, so the
       // group's write bit is the only fault, and the sticky bit must not excuse it.
       fs::permissions(door.parent_path() / "sockets", fs::perms::owner_all | fs::perms::group_all | fs::perms::sticky_bit);
     },
     {"VORN_CONSOLE=listen:SOCKETS/"}, false, "usable: writable by its group"},
    {"PlayersLstOfAnotherUser",
     [](const fs::path& door) {
       std::ofstream(door / "PLAYERS.LST") << "";
       // A failed ASSERT in here leaves only this lambda; the test body still goes on to run the
       // check.
       ASSERT_EQ(::chown((door / "PLAYERS.LST").c_str(), kNobody, kNobody), 0);
     },
     {}, false, "PLAYERS.LST belongs to another user (uid 65534)"},
    {"SocketFolderWritableByOthers",
     [](const fs::path& door) {
       fs::create_directory(door.parent_path() / "sockets");
       fs::permissions(door.parent_path() / "sockets", fs::perms::all);
     },
     {"VORN_CONSOLE=listen:SOCKETS/"}, false, "console socket folder"},
    {"AMisspeltName", [](const fs::path&) {}, {"VORN_CONSLE=none"}, false,
     "VORN_CONSLE=none: the door knows no such setting (VORN_CONSOLE?)"},
    {"AValueNotUnderstood", [](const fs::path&) {}, {"VORN_CHARSET=utf9"}, false,
     "VORN_CHARSET=utf9: the door does not understand this value"},
    {"ATerminalNotUnderstood", [](const fs::path&) {}, {"VORN_TERMINAL=xterm"}, false,
     "VORN_TERMINAL=xterm: the door does not understand this value (it takes auto|bbs|vt)"},
    // A name with a title, a bell and a C1 CSI in it is shown harmlessly.
    {"ASocketFolderNamedWithEscapes",
     [](const fs::path& door) {
       // The row's setting appends the same bytes to SOCKETS, so both name one folder. In the
       // expected line the escape and the bell each become one "?", and the two-byte C1 CSI
       // becomes a single "?".
       const fs::path folder = door.parent_path() / (std::string("sockets") + kEscapes);
       fs::create_directory(folder);
       fs::permissions(folder, fs::perms::all);
     },
     {std::string("VORN_CONSOLE=listen:SOCKETS") + kEscapes + "/"}, false,
     "sockets?]0;PWNED??2J is writable by others"},
    {"ALogOthersCouldRedirect", [](const fs::path&) {}, {"VORN_LOG=/dev/full"}, false,
     "the call log /dev/full: /dev/full is writable by others"},
};

// GetParam() is valid only in the TEST_P below; the TEST_F tests share the fixture for its fresh
// folder and helpers.
class SetupCheckTest : public ::testing::TestWithParam<Fault> {
 protected:
  fs::path Door() const { return directory_.Path(); }
  // The environment with SOCKETS standing for a folder beside the door's.
  std::vector<std::string> Environment(const std::vector<std::string>& given) const {
    std::vector<std::string> environment;
    for (std::string assignment : given) {
      if (const size_t at = assignment.find("SOCKETS"); at != std::string::npos) {
        // Only the first SOCKETS is replaced, 7 being its length: with the door in /tmp/x/door,
        // listen:SOCKETS/ becomes listen:/tmp/x/sockets/.
        assignment.replace(at, 7, (Door().parent_path() / "sockets").string());
      }
      environment.push_back(assignment);
    }
    return environment;
  }

  DoorDirectory directory_;
};

TEST_F(SetupCheckTest, AGoodFolderIsAllOk) {
  const CommandResult checked =
      Check(Door(), Environment({"VORN_CONSOLE=listen:SOCKETS/", "VORN_CHARSET=utf8", "VORN_COM1=telnet:stdio",
                                 "VORN_TERMINAL=vt", "VORN_INPUT=auto"}), false);
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output.find("FAIL"), std::string::npos) << checked.output;
  for (const char* line : {"ok    screen file INFO1.ans found as INFO1.ans", "ok    PLAYERS.LST writable by this user",
                           "ok    VORN_COM1=telnet:stdio", "ok    VORN_TERMINAL=vt", "ok    VORN_INPUT=auto",
                           "ok    console socket folder", "ok    the caller's terminal as set: vt utf8 auto-input"}) {
    EXPECT_NE(checked.output.find(line), std::string::npos) << line << "\n" << checked.output;
  }
}

// What the caller's line takes is told: the probe's, or what is set.
TEST_F(SetupCheckTest, TheCallersLineIsTold) {
  // Each expected text ends in a newline, so an extra word at the end fails: the first case would
  // not match a line ending in "cp437 auto-input".
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "ok    the caller's terminal: asked on each remote ANSI call; unanswered, bbs cp437\n"},
      {{"VORN_TERMINAL=bbs", "VORN_CHARSET=cp437", "VORN_INPUT=cp437"}, "ok    the caller's terminal as set: bbs cp437\n"},
      {{"VORN_CHARSET=auto", "VORN_INPUT=auto"},
       "ok    the caller's terminal: asked on each remote ANSI call; unanswered, bbs cp437 auto-input\n"},
  };
  for (const auto& [environment, line] : cases) {
    const CommandResult checked = Check(Door(), Environment(environment), false);
    EXPECT_NE(checked.output.find(line), std::string::npos) << line << checked.output;
  }
}

TEST_P(SetupCheckTest, EachFaultHasItsLine) {
  GetParam().make(Door());
  const CommandResult checked = Check(Door(), Environment(GetParam().environment), GetParam().asNobody);
  EXPECT_EQ(checked.status, 1) << checked.output;
  std::istringstream lines(checked.output);
  std::string failures;
  for (std::string line; std::getline(lines, line);) {
    // Only FAIL lines are searched, since an "ok" line can hold the same words, as "console socket
    // folder" does for a good folder.
    if (line.starts_with("FAIL")) failures += line + "\n";
  }
  EXPECT_NE(failures.find(GetParam().failLine), std::string::npos) << checked.output;
  EXPECT_FALSE(ActsOnATerminal(checked.output)) << checked.output;
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Faults, SetupCheckTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
