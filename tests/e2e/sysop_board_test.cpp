// The sysop's board with many nodes: every door started with one folder
// for its console socket (VORN_CONSOLE=listen:<folder>/), each node's socket
// node<N> in it, `vornsign --who <folder>` listing the calls as the callers
// move, `vornsign --attach <folder> <node>` by node, and a killed door's
// stale socket skipped, then replaced by the next call on that node.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/e2e/harness/AttachedSysop.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

// A hang check, no benchmark: a client given up on by its deadline is well within it.
constexpr std::chrono::seconds kHangBound{3};

// A listening socket at path that never accepts: a door that is stopped.
class SilentListener {
 public:
  explicit SilentListener(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0;
  }
  ~SilentListener() { ::close(fd_); }
  bool Listening() const { return listening_; }

 private:
  int fd_;
  bool listening_ = false;
};

// Connections that wait at the socket until its listen queue is full; a
// plain connect to it would then wait as long as the door is stopped.
class FullQueue {
 public:
  explicit FullQueue(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    for (int tries = 0; tries < 256 && !full_; ++tries) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        waiting_.push_back(fd);
        continue;
      }
      full_ = errno == EAGAIN;
      ::close(fd);
    }
  }
  ~FullQueue() {
    for (const int fd : waiting_) ::close(fd);
  }
  bool Full() const { return full_; }

 private:
  std::vector<int> waiting_;
  bool full_ = false;
};

struct Timed {
  CommandResult result;
  std::chrono::steady_clock::duration took;
};

template <typename Run>
Timed Timing(Run run) {
  const auto start = std::chrono::steady_clock::now();
  CommandResult result = run();
  return {std::move(result), std::chrono::steady_clock::now() - start};
}

class SysopBoardTest : public ::testing::Test {
 protected:
  // The folder is only named here, not made: the first --who must meet a missing folder, and the
  // doors are expected to create it.
  SysopBoardTest() : folder_(directory_.NewScratch() + "/sockets") {}

  std::unique_ptr<DoorSession> Call(int node, const std::string& caller) {
    const std::string dropFile = "node" + std::to_string(node) + "/DOOR.SYS";
    return std::make_unique<DoorSession>(directory_, DoorOptions{.console = ConsoleKind::kStdio,
                                                                 .dropFilePath = dropFile,
                                                                 .dropFile = NodeDoorSys(caller, node),
                                                                 .consoleSocket = folder_ + "/"});
  }
  CommandResult Who() const { return RunCommand({VORN_DOOR_BINARY, "--who", folder_}); }
  // The program's standard output and error together.
  static CommandResult WithErrors(std::vector<std::string> words) {
    words.insert(words.begin(), {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", VORN_DOOR_BINARY});
    return RunCommand(words);
  }
  // The --who line of that node, empty when it has none.
  std::string WhoLine(int node) const {
    std::istringstream lines(Who().output);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with(std::to_string(node) + " ")) return line;
    }
    return {};
  }
  // Waits, keeping the caller's line read, until the node's line holds every one of `words`.
  bool WhoShows(DoorSession& door, int node, std::initializer_list<std::string> words) {
    return door.Line().PumpUntil([&] {
      const std::string line = WhoLine(node);
      for (const std::string& word : words) {
        if (line.find(word) == std::string::npos) return false;
      }
      return true;
    });
  }

  // Must stay declared before folder_: members are built in declaration order, and folder_ takes
  // its path from directory_.
  DoorDirectory directory_;
  std::string folder_;
};

TEST_F(SysopBoardTest, WhoListsThreeNodesAsTheCallersMove) {
  EXPECT_EQ(Who().output, "no calls\n") << "the folder is not there yet";
  const auto one = Call(1, "Anna Berg");
  const auto two = Call(2, "Bob Stone");
  const auto five = Call(5, "Cleo Park");
  ASSERT_TRUE(one->ReachTitle()) << one->Describe();
  ASSERT_TRUE(two->ReachMenu()) << two->Describe();
  ASSERT_TRUE(five->ReachForm()) << five->Describe();
  EXPECT_EQ(fs::status(folder_).permissions(), fs::perms::owner_all) << "made owner-only";
  for (const char* socket : {"node1", "node2", "node5"}) EXPECT_TRUE(fs::is_socket(folder_ + "/" + socket)) << socket;

  EXPECT_TRUE(WhoShows(*one, 1, {"Anna Berg", "title", "30"})) << Who().output;
  EXPECT_TRUE(WhoShows(*two, 2, {"Bob Stone", "menu", " cp437"})) << Who().output;
  EXPECT_TRUE(WhoShows(*five, 5, {"Cleo Park", "form"})) << Who().output;
  const CommandResult listed = Who();
  EXPECT_EQ(listed.status, 0);
  std::istringstream lines(listed.output);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u) << listed.output;
  EXPECT_TRUE(rows[0].starts_with("NODE")) << listed.output;
  EXPECT_EQ(rows[1].find("Anna Berg"), rows[2].find("Bob Stone")) << "the columns line up:\n" << listed.output;
  EXPECT_EQ(rows[0].find("WHERE"), rows[3].find("form")) << listed.output;
  EXPECT_NE(rows[0].find("  ON  IDLE  WATCHERS"), std::string::npos) << listed.output;

  ASSERT_TRUE(one->ReachMenu()) << one->Describe();
  EXPECT_TRUE(WhoShows(*one, 1, {"menu"})) << Who().output;
  const size_t mark = two->Received();
  two->ChooseMenuItem(2);
  ASSERT_TRUE(two->ScreenFileShown("Listing.ans", mark)) << two->Describe();
  EXPECT_TRUE(WhoShows(*two, 2, {"list"})) << Who().output;

  AttachedSysop sysop(directory_.NewScratch(), std::vector<std::string>{folder_, "5"}, five->Line());
  EXPECT_TRUE(sysop.RowShows(25, "Cleo Park")) << sysop.ScreenText();
  EXPECT_TRUE(five->Line().PumpUntil([&] { return WhoLine(5).ends_with(" 1"); })) << "one watcher: " << Who().output;
  for (auto* door : {one.get(), two.get(), five.get()}) door->SignalDoor(SIGTERM);
  for (auto* door : {one.get(), two.get(), five.get()}) EXPECT_EQ(door->WaitForEnd(), 0) << door->Describe();
  EXPECT_EQ(Who().output, "no calls\n");
}

TEST_F(SysopBoardTest, AKilledDoorsSocketIsSkippedThenReplaced) {
  {
    const auto killed = Call(5, "Cleo Park");
    ASSERT_TRUE(killed->ReachMenu()) << killed->Describe();
    // SIGKILL can't be caught, so the door has no chance to unlink its socket. It also leaves no
    // exit status 0 to expect, hence the poll of Running().
    killed->SignalDoor(SIGKILL);
    ASSERT_TRUE(killed->Line().PumpUntil([&] { return !killed->Running(); }));
  }
  ASSERT_TRUE(fs::is_socket(folder_ + "/node5")) << "a killed door leaves its socket";
  // With a live call on another node, the listing has to pass over node5 and still show this one;
  // an empty board would not prove that.
  const auto two = Call(2, "Bob Stone");
  ASSERT_TRUE(two->ReachMenu()) << two->Describe();
  const CommandResult listed = Who();
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.output.find("Bob Stone"), std::string::npos) << listed.output;
  EXPECT_EQ(listed.output.find("Cleo Park"), std::string::npos) << "the stale socket is skipped:\n" << listed.output;

  // Binding a Unix socket to a path that exists fails, so this call can be listed only if the
  // stale node5 file was removed first.
  const auto next = Call(5, "Dora Lee");
  ASSERT_TRUE(next->ReachMenu()) << next->Describe();
  EXPECT_TRUE(WhoShows(*next, 5, {"Dora Lee", "menu"})) << Who().output;
  for (auto* door : {two.get(), next.get()}) {
    door->ChooseMenuItem(4);
    EXPECT_EQ(door->WaitForEnd(), 0) << door->Describe();
  }
}

// The sysop's shell holds nobody else up: while it runs, --who lists the
// node in the shell at once, and a second sysop attaching meanwhile sees the
// call; back from the shell the call goes on for both.
TEST_F(SysopBoardTest, WhoAndASecondWatcherAreServedWhileTheShellRuns) {
  DoorOptions options{.console = ConsoleKind::kStdio,
                      .dropFilePath = "node3/DOOR.SYS",
                      .dropFile = NodeDoorSys("Anna Berg", 3),
                      .consoleSocket = folder_ + "/"};
  UseTestShell(directory_, options);
  DoorSession door(directory_, options);
  ASSERT_TRUE(door.ReachPlayerList()) << door.Describe();
  AttachedSysop sysop(directory_.NewScratch(), folder_ + "/node3", door.Line());
  ASSERT_TRUE(sysop.RowShows(25, "Anna Berg")) << sysop.ScreenText();
  sysop.Alt('j');
  ASSERT_TRUE(sysop.RowShows(5, kTestShellPrompt)) << sysop.ScreenText();

  const CommandResult listed = WithErrors({"--who", folder_});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.output.find("did not answer"), std::string::npos) << listed.output;
  EXPECT_TRUE(WhoShows(door, 3, {"Anna Berg", "shell"})) << Who().output;

  AttachedSysop other(directory_.NewScratch(), folder_ + "/node3", door.Line());
  EXPECT_TRUE(other.Shows("Sysop DOS Shell Function:")) << other.ScreenText();
  EXPECT_TRUE(other.RowShows(25, "Anna Berg")) << other.ScreenText();
  EXPECT_TRUE(door.Line().PumpUntil([&] { return WhoLine(3).ends_with(" 2"); })) << "two watchers: " << Who().output;

  sysop.Types("exit\r");
  EXPECT_TRUE(door.CallerSees("The Sysop has Returned from DOS, Thanks for Waiting!")) << door.Describe();
  EXPECT_TRUE(other.Shows("The Sysop has Returned from DOS")) << other.ScreenText();
  EXPECT_TRUE(WhoShows(door, 3, {"list"})) << Who().output;
  const size_t back = door.Received();
  door.CallerTypes("\r");
  ASSERT_TRUE(door.MenuShownSince(back)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_EQ(sysop.WaitForExit(), 0);
  EXPECT_EQ(other.WaitForExit(), 0);
}

// Root's --who lists a call of another user's door, which it does not ask,
// with that user and the command that attaches as that user; the command's
// --who, as that user, lists the call.
TEST_F(SysopBoardTest, RootIsToldOfAnotherUsersCallAndHowToReachIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the door as nobody";
  const std::string nobodys = fs::path(directory_.Path()).parent_path().string();
  directory_.Write("as-nobody.sh", "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                       ShellQuoted(VORN_DOOR_BINARY) + " \"$@\"\n");
  fs::permissions(directory_.Path() + "/as-nobody.sh", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_directories(folder_);
  for (const auto& entry : fs::recursive_directory_iterator(nobodys)) ::chown(entry.path().c_str(), 65534, 65534);
  ASSERT_EQ(::chown(nobodys.c_str(), 65534, 65534), 0);
  DoorSession door(directory_, {.console = ConsoleKind::kStdio,
                                .dropFilePath = "node4/DOOR.SYS",
                                .dropFile = NodeDoorSys("Erik Vale", 4),
                                .program = directory_.Path() + "/as-nobody.sh",
                                .consoleSocket = folder_ + "/"});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(door.Line().PumpUntil([&] { return fs::is_socket(folder_ + "/node4"); }));

  const CommandResult listed = WithErrors({"--who", folder_});
  EXPECT_EQ(listed.status, 0);
  const std::string command = "runuser -P -u nobody -- vornsign --attach " + folder_ + " 4";
  EXPECT_EQ(listed.output, "NODE  USER    ASK AS THAT USER\n4     nobody  " + command + "\n") << listed.output;
  const CommandResult asNobody =
      RunCommand({"sh", "-c", "exec runuser -u nobody -- \"$0\" --who \"$1\" 2>&1", VORN_DOOR_BINARY, folder_});
  EXPECT_NE(asNobody.output.find("Erik Vale"), std::string::npos) << asNobody.output;
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

// A stopped door, whether its listen queue has room or not: --who lists the
// other calls and names it, --attach says it did not answer and ends with
// status 1, each in about a second; once the door goes on, so does its call.
TEST_F(SysopBoardTest, AStoppedDoorIsNamedAndNotWaitedFor) {
  const auto one = Call(1, "Anna Berg");
  const auto two = Call(2, "Bob Stone");
  ASSERT_TRUE(one->ReachMenu()) << one->Describe();
  ASSERT_TRUE(two->ReachMenu()) << two->Describe();
  const std::string stopped = folder_ + "/node2";
  two->SignalDoor(SIGSTOP);
  for (const bool fill : {false, true}) {
    SCOPED_TRACE(fill ? "listen queue full" : "listen queue with room");
    const auto queue = fill ? std::make_unique<FullQueue>(stopped) : nullptr;
    if (fill) ASSERT_TRUE(queue->Full());
    const Timed who = Timing([&] { return WithErrors({"--who", folder_}); });
    EXPECT_LT(who.took, kHangBound);
    EXPECT_EQ(who.result.status, 0);
    EXPECT_NE(who.result.output.find("Anna Berg"), std::string::npos) << who.result.output;
    EXPECT_NE(who.result.output.find("vornsign: skipped " + stopped + ": the door did not answer\n"), std::string::npos)
        << who.result.output;
    if (fill) {
      const Timed attach = Timing([&] { return WithErrors({"--attach", folder_, "2"}); });
      EXPECT_LT(attach.took, kHangBound);
      EXPECT_EQ(attach.result.status, 1);
      EXPECT_EQ(attach.result.output, "vornsign: cannot attach to " + stopped + ": the door did not answer\n");
    } else {
      AttachedSysop sysop(directory_.NewScratch(), std::vector<std::string>{folder_, "2"}, one->Line());
      EXPECT_EQ(sysop.WaitForExit(std::chrono::duration_cast<Milliseconds>(kHangBound)), 1);
      EXPECT_TRUE(sysop.Shows("vornsign: the door did not answer")) << sysop.ScreenText();
    }
  }
  two->SignalDoor(SIGCONT);
  EXPECT_TRUE(WhoShows(*two, 2, {"Bob Stone", "menu", " cp437"})) << Who().output;
  for (auto* door : {one.get(), two.get()}) {
    door->ChooseMenuItem(4);
    EXPECT_EQ(door->WaitForEnd(), 0) << door->Describe();
  }
}

// Socket names another user chose, with a title, the clipboard and a clear
// screen in them, or a C1 CSI: the lines naming them hold no byte that acts
// on the sysop's terminal.
TEST_F(SysopBoardTest, HostileSocketNamesAreShownHarmlessly) {
  struct Name {
    std::string name;
    std::string shown;
  };
  const Name names[] = {{"x\x1b]0;PWNED\x07\x1b]52;c;aGk=\x07\x1b[2J", "x?]0;PWNED??]52;c;aGk=??[2J"},
                        {"y\xc2\x9b" "2J\xc2\x9d" "0;t\xc2\x9c", "y?2J?0;t?"}};
  fs::create_directory(folder_);
  fs::permissions(folder_, fs::perms::owner_all);
  std::vector<std::unique_ptr<SilentListener>> listeners;
  for (const Name& n : names) listeners.push_back(std::make_unique<SilentListener>(folder_ + "/" + n.name));
  for (const auto& listener : listeners) ASSERT_TRUE(listener->Listening());
  const CommandResult listed = WithErrors({"--who", folder_});
  EXPECT_FALSE(ActsOnATerminal(listed.output)) << listed.output;
  for (const Name& n : names) {
    EXPECT_NE(listed.output.find("skipped " + folder_ + "/" + n.shown + ": the door did not answer"), std::string::npos)
        << listed.output;
    const CommandResult attached = WithErrors({"--attach", folder_ + "/" + n.name + "-gone"});
    EXPECT_EQ(attached.status, 1);
    EXPECT_FALSE(ActsOnATerminal(attached.output)) << attached.output;
    EXPECT_NE(attached.output.find("cannot attach to " + folder_ + "/" + n.shown + "-gone: "), std::string::npos)
        << attached.output;
  }
}

}  // namespace
}  // namespace vorn::e2e
