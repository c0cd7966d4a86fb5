// The sysop attached to a call the BBS started headless: the caller on the
// door's standard input and output (a PTY), VORN_CONSOLE=listen:<socket>, and
// `vornsign --attach` in tmux panes. Watching, hot keys, chat, detaching and
// coming back, several watchers, watchers that misbehave, and the socket's
// safety rules.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <thread>

#include "platform/attach/AttachProtocol.h"
#include "tests/e2e/harness/AttachedSysop.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// How soon an attached console shows the whole call.
constexpr Milliseconds kAttachShows{1000};

class AttachTest : public ::testing::Test {
 protected:
  AttachTest() : socket_(directory_.NewScratch() + "/node1/console.sock") {}

  // The caller on the door's standard input and output, as a BBS gives it.
  DoorSession Call(std::string minutes = "30") {
    return DoorSession(
        directory_,
        {.console = ConsoleKind::kStdio, .dropFile = DoorSys("John Caller", minutes), .consoleSocket = socket_});
  }
  // The same with the test shell as the sysop's shell.
  DoorSession ShellCall() {
    DoorOptions options{.console = ConsoleKind::kStdio, .consoleSocket = socket_};
    UseTestShell(directory_, options);
    return DoorSession(directory_, options);
  }
  std::unique_ptr<AttachedSysop> Attach(DoorSession& door) const {
    return std::make_unique<AttachedSysop>(directory_.NewScratch(), socket_, door.Line());
  }
  bool SocketExists() const { return fs::exists(fs::symlink_status(socket_)); }
  // The call ended with status 0, each watcher was told how and left with
  // status 0, and the socket is gone.
  void ExpectEnded(DoorSession& door, std::initializer_list<AttachedSysop*> watchers,
                   const char* how = "vornsign: the call ended") const;

  DoorDirectory directory_;
  std::string socket_;
};

void AttachTest::ExpectEnded(DoorSession& door, std::initializer_list<AttachedSysop*> watchers, const char* how) const {
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  for (AttachedSysop* watcher : watchers) {
    EXPECT_EQ(watcher->WaitForExit(), 0);
    EXPECT_TRUE(watcher->Shows(how)) << watcher->ScreenText();
  }
  EXPECT_FALSE(SocketExists());
}

// Rows 1 to 23 as the caller has them, and the caller on status row 25.
std::string Difference(AttachedSysop& sysop, DoorSession& door) {
  const std::vector<std::string> rows = sysop.Pane().Capture();
  std::string difference;
  for (int row = 1; row <= 23; ++row) {
    if (rows[row - 1] != door.Caller().Row(row)) {
      difference +=
          "row " + std::to_string(row) + ": caller [" + door.Caller().Row(row) + "] attached [" + rows[row - 1] + "]\n";
    }
  }
  if (rows[24].find("John Caller") == std::string::npos) difference += "row 25: [" + rows[24] + "]\n";
  return difference;
}

bool ShowsTheCall(AttachedSysop& sysop, DoorSession& door, Milliseconds timeout = kScreenWait) {
  return door.Line().PumpUntil([&] { return Difference(sysop, door).empty(); }, timeout);
}

int MinutesLeft(AttachedSysop& sysop) {
  const std::string status = sysop.Pane().Row(25);
  return status.size() > 71 ? std::atoi(status.substr(71).c_str()) : -1;
}

// Alt-= typed on one attached console shows as a minute more on another (or the same).
bool AddsAMinute(AttachedSysop& typist, AttachedSysop& watcher, DoorSession& door) {
  const int minutes = MinutesLeft(watcher);
  typist.Alt('=');
  return door.Line().PumpUntil([&] { return MinutesLeft(watcher) == minutes + 1; });
}

bool AwaitKeyAfter(DoorSession& door, const std::string& screenFile, int menuItem) {
  const size_t mark = door.Received();
  door.ChooseMenuItem(menuItem);
  return door.KeyAwaitedAfterScreenFile(screenFile, mark);
}

TEST_F(AttachTest, WatchTakeOverDetachAndComeBack) {
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  {
    const auto sysop = Attach(door);
    ASSERT_TRUE(ShowsTheCall(*sysop, door, kAttachShows)) << Difference(*sysop, door);
    EXPECT_TRUE(AddsAMinute(*sysop, *sysop, door)) << sysop->Pane().Row(25);
    sysop->Detach();
    EXPECT_EQ(sysop->WaitForExit(), 0);
    EXPECT_TRUE(sysop->Shows("detached; the call goes on")) << sysop->ScreenText();
  }
  size_t mark = door.Received();
  door.CallerTypes(" ");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "INFO1.ans", 3)) << door.Describe();

  const auto sysop = Attach(door);
  ASSERT_TRUE(ShowsTheCall(*sysop, door)) << Difference(*sysop, door);
  sysop->Alt('c');
  ASSERT_TRUE(door.CallerSees("Sysop Chat Mode Entered")) << door.Describe();
  sysop->Types("hello from the sysop");
  EXPECT_TRUE(door.CallerSees("hello from the sysop")) << door.Describe();
  door.CallerTypes("hello from the caller");
  EXPECT_TRUE(sysop->Shows("hello from the caller"));
  sysop->Types("\x1b");
  EXPECT_TRUE(door.CallerSees("Sysop Chat Mode Ended.")) << door.Describe();

  mark = door.Received();
  door.CallerTypes("x");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(4);
  ExpectEnded(door, {sysop.get()}, "the call ended: Returning to BBS...");
  EXPECT_TRUE(door.LineSettingsRestored());
}

// A detach while the door draws a long screen file on the attached
// terminal: once the console has said it detached, nothing more of the call
// lands on that terminal.
TEST_F(AttachTest, NothingOfTheCallLandsOnTheTerminalAfterADetach) {
  directory_.Write("INFO1.ans", BlockArt(1024 * 1024));
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  const auto sysop = Attach(door);
  ASSERT_TRUE(ShowsTheCall(*sysop, door, kAttachShows)) << Difference(*sysop, door);
  const size_t mark = door.Received();
  door.ChooseMenuItem(3);
  ASSERT_TRUE(door.Line().PumpUntil([&] { return door.Received() > mark + 64 * 1024; })) << door.Describe();
  sysop->Detach();
  EXPECT_EQ(sysop->WaitForExit(), 0);
  ASSERT_TRUE(sysop->Shows("detached; the call goes on")) << sysop->ScreenText();
  const std::string detached = sysop->ScreenText();
  door.Line().PumpUntil([] { return false; }, Milliseconds(500));  // the door draws on meanwhile
  EXPECT_GT(door.Received(), mark + 128 * 1024) << "the screen file was over before the detach";
  EXPECT_EQ(sysop->ScreenText(), detached);
}

// The local console and a listening socket in one call (VORN_CONSOLE names
// the tmux pane the door runs in, VORN_LISTEN the socket): both show the
// call, and keys from either act.
TEST_F(AttachTest, TheLocalConsoleAndAListeningSocketServeTogether) {
  DoorOptions options{.console = ConsoleKind::kTmux, .environment = {"VORN_LISTEN=" + socket_}};
  DoorSession door(directory_, options);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  const auto sysop = Attach(door);
  ASSERT_TRUE(ShowsTheCall(*sysop, door, kAttachShows)) << Difference(*sysop, door);
  ASSERT_TRUE(door.ScreensAgree()) << door.ScreenDifference();

  sysop->Alt('c');  // the attached sysop's key
  ASSERT_TRUE(door.CallerSees("Sysop Chat Mode Entered")) << door.Describe();
  EXPECT_TRUE(door.ConsoleSees("Sysop Chat Mode Entered")) << door.Describe();
  door.Console().SendBytes("\x1b");  // the local console's Escape ends the chat
  EXPECT_TRUE(door.CallerSees("Sysop Chat Mode Ended.")) << door.Describe();
  EXPECT_TRUE(sysop->Shows("Sysop Chat Mode Ended.")) << sysop->ScreenText();

  door.SysopAlt('r');  // and the local console's hot key
  ExpectEnded(door, {sysop.get()}, "the call ended: Returning to BBS...");
  EXPECT_TRUE(door.ConsoleSettingsRestored());
}

// A watcher that speaks the protocol by hand, or does not.
class RawWatcher {
 public:
  explicit RawWatcher(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawWatcher() { ::close(fd_); }
  bool Connected() const { return connected_; }
  void Send(std::string_view bytes) const {
    [[maybe_unused]] auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void SayHello() const {
    Text hello;
    attach::AppendHello(attach::Type::kHello, hello);
    Send(hello);
  }
  bool Answered() const {  // waits for the first byte or the end
    char byte = 0;
    return ::recv(fd_, &byte, 1, 0) > 0;
  }
  size_t Unread() const {
    int bytes = 0;
    ::ioctl(fd_, FIONREAD, &bytes);
    return static_cast<size_t>(bytes);
  }
  // The door closed this connection: what it sent is read away until the end.
  bool LetGoWithin(Milliseconds timeout, DoorSession& door) const {
    return door.Line().PumpUntil(
        [&] {
          char bytes[4096];
          const ssize_t count = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
          return count == 0 || (count < 0 && errno != EAGAIN);
        },
        timeout);
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST_F(AttachTest, TwoWatchersAndOneKilled) {
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  const auto first = Attach(door);
  const auto second = Attach(door);
  ASSERT_TRUE(ShowsTheCall(*first, door)) << Difference(*first, door);
  ASSERT_TRUE(ShowsTheCall(*second, door)) << Difference(*second, door);
  EXPECT_TRUE(AddsAMinute(*second, *first, door))
      << "a key from either watcher is the sysop's: " << first->Pane().Row(25);

  first->Kill(SIGKILL);
  const size_t mark = door.Received();
  door.CallerTypes(" ");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "INFO1.ans", 3)) << door.Describe();
  EXPECT_TRUE(ShowsTheCall(*second, door)) << Difference(*second, door);
  second->Alt('x');
  ExpectEnded(door, {second.get()});
}

// A watcher that says hello and never reads: the door's frames pile up in the
// socket until it is full, and the caller is served all the while.
TEST_F(AttachTest, AWatcherThatNeverReadsHoldsNothingUp) {
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  const RawWatcher stuck(socket_);
  ASSERT_TRUE(stuck.Connected());
  stuck.SayHello();
  size_t unread = 0;
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << "round " << round << "\n" << door.Describe();
    const size_t mark = door.Received();
    door.CallerTypes(" ");
    ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
    if (stuck.Unread() == unread && unread > 0) break;  // nothing more fits
    unread = stuck.Unread();
  }
  EXPECT_GT(unread, 64u * 1024) << "the watcher's socket never filled";

  ASSERT_TRUE(door.EnterForm()) << door.Describe();
  for (const char* key : {"q", "\b", "w"}) {
    const size_t mark = door.Received();
    door.CallerTypes(key);
    EXPECT_TRUE(door.Line().WaitForBytesSince(mark, key)) << "no echo of " << key;
  }
  door.SignalDoor(SIGTERM);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_FALSE(SocketExists());
}

TEST_F(AttachTest, ADoorKilledLeavesASocketTheNextCallReplaces) {
  {
    DoorSession door = Call();
    ASSERT_TRUE(door.ReachMenu()) << door.Describe();
    const auto sysop = Attach(door);
    ASSERT_TRUE(ShowsTheCall(*sysop, door)) << Difference(*sysop, door);
    door.SignalDoor(SIGKILL);
    EXPECT_EQ(sysop->WaitForExit(), 1);
    EXPECT_TRUE(sysop->Shows("the door closed the connection"));
    EXPECT_TRUE(SocketExists()) << "a killed door cannot remove its socket";
  }
  DoorSession next = Call();
  ASSERT_TRUE(next.ReachMenu()) << next.Describe();
  const auto sysop = Attach(next);
  EXPECT_TRUE(ShowsTheCall(*sysop, next)) << Difference(*sysop, next);
  next.ChooseMenuItem(4);
  ExpectEnded(next, {sysop.get()});
}

// Watchers that break the protocol are let go; the call and the watchers that keep it go on.
TEST_F(AttachTest, BrokenWatchersAreLetGo) {
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  const auto sysop = Attach(door);
  ASSERT_TRUE(ShowsTheCall(*sysop, door)) << Difference(*sysop, door);

  std::mt19937 random(77);
  std::string noise(4096, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  Text badKey;
  attach::AppendHello(attach::Type::kHello, badKey);
  attach::AppendFrame(attach::Type::kKey, Text("\x00\x61\x07", 3), badKey);
  Text doorsOwn;
  attach::AppendHello(attach::Type::kHello, doorsOwn);
  attach::AppendFrame(attach::Type::kCallEnded, "forged", doorsOwn);
  Text hugeFrame = Text("\x03\xff\xff", 3) + std::string(100, 'x');
  for (const Text& bytes : {Text(noise), badKey, doorsOwn, hugeFrame, Text("\x02\x00\x03\x00\x61\x00", 6)}) {
    const RawWatcher broken(socket_);
    ASSERT_TRUE(broken.Connected());
    broken.Send(bytes);
    EXPECT_TRUE(broken.LetGoWithin(kScreenWait, door));
  }
  EXPECT_TRUE(door.Running());
  EXPECT_TRUE(AddsAMinute(*sysop, *sysop, door)) << sysop->Pane().Row(25);
  const size_t mark = door.Received();
  door.CallerTypes(" ");
  EXPECT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

// The processes of `uid` that hold the terminal at `path`, as an open
// descriptor or as their controlling terminal: any of them could push keys
// into it (TIOCSTI) for the terminal's own shell to read.
std::vector<pid_t> HoldersOf(const std::string& path, uid_t uid) {
  struct stat terminal {};
  if (::stat(path.c_str(), &terminal) != 0) return {};
  std::vector<pid_t> holders;
  for (const auto& process : fs::directory_iterator("/proc")) {
    struct stat owner {};
    const std::string name = process.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || ::stat(process.path().c_str(), &owner) != 0 ||
        owner.st_uid != uid) {
      continue;
    }
    const std::string stat = ReadFile(process.path() / "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state, parent, group, session;
    unsigned long controlling = 0;
    bool holds = fields >> state >> parent >> group >> session >> controlling && controlling == terminal.st_rdev;
    std::error_code ignored;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", ignored)) {
      struct stat open {};
      const bool opened = ::stat(fd.path().c_str(), &open) == 0 && S_ISCHR(open.st_mode);
      holds = holds || (opened && open.st_rdev == terminal.st_rdev);
    }
    if (holds) holders.push_back(std::stoi(name));
  }
  return holders;
}

// Root attaches through runuser to a door run as another user. As the
// README shows it, with -P: the console's terminal is runuser's own, the door
// user's, which it passes to the door as any console of the door's user
// does; no process of the door's user holds root's terminal, so none can
// type into it. Without -P the console cannot open root's terminal again,
// so it uses it as it was handed over; it does not pass it to the door,
// which could not open it either, so the door sends the picture in frames
// for the console to draw.
TEST_F(AttachTest, RootAttachesThroughRunuserToADoorOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the door as nobody";
  const std::string nobodys = fs::path(directory_.Path()).parent_path().string();
  directory_.Write("as-nobody.sh", "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                       ShellQuoted(VORN_DOOR_BINARY) + " \"$@\"\n");
  fs::permissions(directory_.Path() + "/as-nobody.sh", fs::perms::owner_exec, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(nobodys)) ::chown(entry.path().c_str(), kNobody, kNobody);
  ASSERT_EQ(::chown(nobodys.c_str(), kNobody, kNobody), 0);
  DoorSession door(directory_, {.console = ConsoleKind::kStdio,
                                .dropFile = DoorSys("John Caller", "30"),
                                .program = directory_.Path() + "/as-nobody.sh",
                                .consoleSocket = socket_});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  struct Runuser {
    std::vector<std::string> words;
    bool terminalOfItsOwn;
  };
  for (const Runuser& runuser : {Runuser{{"runuser", "-P", "-u", "nobody", "--"}, true},
                                 Runuser{{"runuser", "-u", "nobody", "--"}, false}}) {
    SCOPED_TRACE(runuser.terminalOfItsOwn ? "runuser -P" : "runuser");
    AttachedSysop sysop(directory_.NewScratch(), {socket_}, door.Line(), 80, 25, runuser.words);
    ASSERT_TRUE(ShowsTheCall(sysop, door, kAttachShows)) << Difference(sysop, door);
    if (runuser.terminalOfItsOwn) {
      EXPECT_EQ(HoldersOf(sysop.Pane().TerminalPath(), kNobody), std::vector<pid_t>{})
          << "root's terminal is root's alone";
    }
    EXPECT_TRUE(AddsAMinute(sysop, sysop, door)) << sysop.Pane().Row(25);
    sysop.Detach();
    EXPECT_EQ(sysop.WaitForExit(), 0);
    EXPECT_TRUE(sysop.Shows("detached; the call goes on")) << sysop.ScreenText();
  }
  const size_t mark = door.Received();
  door.CallerTypes(" ");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

// Even with the socket's permissions opened up, a user other than the door's
// and root is let go at once.
TEST_F(AttachTest, AnotherUserIsRefused) {
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  for (fs::path folder = fs::path(socket_).parent_path(); folder != fs::temp_directory_path();
       folder = folder.parent_path()) {
    fs::permissions(folder, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  }
  fs::permissions(socket_, fs::perms::all, fs::perm_options::add);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const RawWatcher stranger(socket_);
    if (!stranger.Connected()) ::_exit(2);
    stranger.SayHello();
    ::_exit(stranger.Answered() ? 1 : 0);
  }
  int status = -1;
  if (!door.Line().PumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; })) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_TRUE(door.Running());
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

struct UnsafePlace {
  const char* name;
  std::function<void(const std::string& socket)> prepare;
  const char* refusal;
};

void PrintTo(const UnsafePlace& p, std::ostream* out) { *out << p.name; }

const UnsafePlace kUnsafePlaces[] = {
    {"WorldWritableFolder",
     [](const std::string& socket) {
       fs::create_directories(fs::path(socket).parent_path());
       fs::permissions(fs::path(socket).parent_path(), fs::perms::all);
     },
     "is writable by others"},
    {"SymlinkInItsPlace",
     [](const std::string& socket) {
       fs::create_directories(fs::path(socket).parent_path());
       fs::permissions(fs::path(socket).parent_path(), fs::perms::owner_all);
       fs::create_symlink(fs::path(socket).parent_path() / "elsewhere", socket);
     },
     "is a symbolic link"},
    {"AnotherUsersLinkAsItsFolder",  // pointing at a folder of root's, where the door would put its socket
     [](const std::string& socket) {
       const fs::path folder = fs::path(socket).parent_path();
       fs::create_directories(folder.parent_path() / "roots");
       fs::permissions(folder.parent_path() / "roots", fs::perms::owner_all);
       fs::create_symlink("roots", folder);
       ASSERT_EQ(::lchown(folder.c_str(), kNobody, kNobody), 0);
     },
     "belongs to another user (uid 65534)"},
    {"InsideAnotherUsersFolder",  // the node folder is not made there
     [](const std::string& socket) {
       const fs::path theirs = fs::path(socket).parent_path().parent_path();
       ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
     },
     "belongs to another user (uid 65534)"},
    {"PlainFileInItsPlace",
     [](const std::string& socket) {
       fs::create_directories(fs::path(socket).parent_path());
       fs::permissions(fs::path(socket).parent_path(), fs::perms::owner_all);
       std::ofstream(socket) << "keep me";
     },
     "is not a socket"},
};

class UnsafePlaceTest : public AttachTest, public ::testing::WithParamInterface<UnsafePlace> {};

TEST_P(UnsafePlaceTest, IsRefusedAndTheCallGoesOnHeadless) {
  GetParam().prepare(socket_);
  const auto before = fs::symlink_status(socket_).type();
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_NE(door.Describe().find(GetParam().refusal), std::string::npos) << door.Describe();
  EXPECT_EQ(fs::symlink_status(socket_).type(), before) << "what stood there is left alone";
  EXPECT_FALSE(fs::exists(fs::path(socket_).parent_path() / "elsewhere"));
  const fs::path roots = fs::path(socket_).parent_path().parent_path() / "roots";
  EXPECT_TRUE(!fs::exists(roots) || fs::is_empty(roots))
      << "no socket in the folder another user's link points at";
}

INSTANTIATE_TEST_SUITE_P(Places, UnsafePlaceTest, ::testing::ValuesIn(kUnsafePlaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AttachTest, ASecondDoorOnTheSameSocketIsRefused) {
  DoorSession first = Call();
  ASSERT_TRUE(first.ReachMenu()) << first.Describe();
  DoorSession second = Call();
  ASSERT_TRUE(second.ReachMenu()) << second.Describe();
  second.ChooseMenuItem(4);
  EXPECT_EQ(second.WaitForEnd(), 0) << second.Describe();
  EXPECT_NE(second.Describe().find("another door listens on"), std::string::npos) << second.Describe();
  const auto sysop = Attach(first);
  EXPECT_TRUE(ShowsTheCall(*sysop, first)) << "the first door's socket stays: " << Difference(*sysop, first);
  first.ChooseMenuItem(4);
  EXPECT_EQ(first.WaitForEnd(), 0) << first.Describe();
}

// Connections that never say hello, more than there are places: they are let
// go after about 2 s, and a real --attach gets in at once meanwhile.
TEST_F(AttachTest, SilentConnectionsNeverLockTheSysopOut) {
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  std::vector<std::unique_ptr<RawWatcher>> silent;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(std::make_unique<RawWatcher>(socket_));
    ASSERT_TRUE(silent.back()->Connected());
  }
  const auto sysop = Attach(door);
  EXPECT_TRUE(ShowsTheCall(*sysop, door, kAttachShows)) << Difference(*sysop, door);
  for (const auto& connection : silent) EXPECT_TRUE(connection->LetGoWithin(Milliseconds(3000), door));
  EXPECT_TRUE(AddsAMinute(*sysop, *sysop, door)) << sysop->Pane().Row(25);
  sysop->Alt('x');
  ExpectEnded(door, {sysop.get()});
}

// A fake door, run by another user, that hopes for the sysop's keys: its
// socket behind another user's link, or in root's own folder but answered
// by another user's process. The client refuses before it sends a byte.
TEST_F(AttachTest, TheClientRefusesAFakeDoor) {
  const fs::path scratch = directory_.NewScratch();
  for (fs::path folder = scratch; folder != fs::temp_directory_path(); folder = folder.parent_path()) {
    fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
  }
  struct Fake {
    const char* name;
    fs::path socket;
    bool bindAsRoot;  // made by root, then listened on by the other user
    const char* refusal;
  };
  fs::create_directory(scratch / "theirs");
  ASSERT_EQ(::chown((scratch / "theirs").c_str(), kNobody, kNobody), 0);
  fs::create_symlink("theirs", scratch / "node1");
  ASSERT_EQ(::lchown((scratch / "node1").c_str(), kNobody, kNobody), 0);
  fs::create_directory(scratch / "roots");
  for (const Fake& fake : {Fake{"behind their link", scratch / "node1" / "console.sock", false, "belongs to another user"},
                           Fake{"answered by them", scratch / "roots" / "console.sock", true,
                                "the process answering runs as another user (uid 65534)"}}) {
    SCOPED_TRACE(fake.name);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {  // the fake: exits 1 if any byte reaches it
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, fake.socket.c_str(), sizeof address.sun_path - 1);
      if (!fake.bindAsRoot && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
      if (fake.bindAsRoot && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
      if (::listen(fd, 4) != 0) ::_exit(5);
      [[maybe_unused]] auto said = ::write(ready[1], "r", 1);
      const int connection = ::accept(fd, nullptr, nullptr);
      char byte = 0;
      ::_exit(connection >= 0 && ::recv(connection, &byte, 1, 0) > 0 ? 1 : 0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the fake did not start";
    ::close(ready[0]);
    const CommandResult attached =
        RunCommand({"sh", "-c", "exec \"$0\" --attach \"$1\" 2>&1 </dev/null", VORN_DOOR_BINARY, fake.socket});
    EXPECT_EQ(attached.status, 1);
    EXPECT_NE(attached.output.find(fake.refusal), std::string::npos) << attached.output;
    ::kill(child, SIGTERM);
    int status = -1;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the fake got bytes";
    fs::remove(fake.socket);
  }
}

struct CallEnd {
  const char* name;
  std::string minutes;
  std::function<void(DoorSession&, AttachedSysop&)> end;
  bool lineStays;   // the caller's side is still there to be read
  const char* how;  // what the watcher is told
};

void PrintTo(const CallEnd& c, std::ostream* out) { *out << c.name; }

const CallEnd kCallEnds[] = {
    {"AltH", "30", [](DoorSession&, AttachedSysop& sysop) { sysop.Alt('h'); }, true, "the call ended: Hanging Up..."},
    {"AltR", "30", [](DoorSession&, AttachedSysop& sysop) { sysop.Alt('r'); }, true,
     "the call ended: Returning to BBS..."},
    {"TimeLimit", "1", [](DoorSession&, AttachedSysop& sysop) { sysop.Alt('-'); }, true,
     "the call ended: **** Time Limit Exceeded. Call Back Tomorrow ****"},
    {"CarrierLoss", "30", [](DoorSession& door, AttachedSysop&) { door.Line().Close(); }, false,
     "the call ended: No Carrier, Communication Lost."},
    {"Sigterm", "30", [](DoorSession& door, AttachedSysop&) { door.SignalDoor(SIGTERM); }, true, "the call ended"},
    {"Sigint", "30", [](DoorSession& door, AttachedSysop&) { door.SignalDoor(SIGINT); }, true, "the call ended"},
    {"Sighup", "30", [](DoorSession& door, AttachedSysop&) { door.SignalDoor(SIGHUP); }, true,
     "the call ended: No Carrier, Communication Lost."},
};

class AttachedCallEndTest : public AttachTest, public ::testing::WithParamInterface<CallEnd> {};

TEST_P(AttachedCallEndTest, RemovesTheSocketAndTellsTheWatcher) {
  DoorSession door = Call(GetParam().minutes);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  const auto sysop = Attach(door);
  ASSERT_TRUE(ShowsTheCall(*sysop, door)) << Difference(*sysop, door);
  GetParam().end(door, *sysop);
  ExpectEnded(door, {sysop.get()}, GetParam().how);
  if (GetParam().lineStays) {
    EXPECT_TRUE(door.LineSettingsRestored());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, AttachedCallEndTest, ::testing::ValuesIn(kCallEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// The shell runs on the watcher that pressed Alt-J, on a terminal of its own
// with job control; what another watcher types meanwhile reaches nothing.
TEST_F(AttachTest, TheShellRunsOnTheAttachedTerminal) {
  DoorSession door = ShellCall();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  const auto sysop = Attach(door);
  const auto other = Attach(door);
  ASSERT_TRUE(ShowsTheCall(*sysop, door)) << Difference(*sysop, door);
  ASSERT_TRUE(ShowsTheCall(*other, door)) << Difference(*other, door);

  sysop->Alt('j');
  ASSERT_TRUE(door.CallerSees("The Sysop has shelled to DOS...")) << door.Describe();
  ASSERT_TRUE(sysop->RowShows(5, kTestShellPrompt)) << sysop->ScreenText();
  EXPECT_TRUE(sysop->Shows("Sysop DOS Shell Function:")) << sysop->ScreenText();
  EXPECT_TRUE(sysop->Shows("Type EXIT to return to door")) << sysop->ScreenText();
  EXPECT_TRUE(other->Shows("Sysop DOS Shell Function:")) << other->ScreenText();
  other->Types("touch other-was-here\r");
  sysop->Types("sleep 30 &\r");
  sysop->Types("jobs\r");
  EXPECT_TRUE(sysop->Shows("Running")) << sysop->ScreenText();
  EXPECT_TRUE(sysop->Shows("sleep 30 &")) << sysop->ScreenText();
  sysop->Types("echo $((6 * 7))x\r");
  EXPECT_TRUE(sysop->Shows("42x")) << sysop->ScreenText();
  EXPECT_FALSE(sysop->Shows("job control", Milliseconds(0))) << sysop->ScreenText();
  EXPECT_FALSE(sysop->Shows("terminal process group", Milliseconds(0))) << sysop->ScreenText();

  sysop->Types("exit\r");
  EXPECT_TRUE(door.CallerSees("The Sysop has Returned from DOS, Thanks for Waiting!")) << door.Describe();
  EXPECT_TRUE(door.Line().PumpUntil([&] { return !sysop->Shows(kTestShellPrompt, Milliseconds(0)); }))
      << sysop->ScreenText();
  EXPECT_TRUE(sysop->Shows("The Sysop has Returned from DOS")) << sysop->ScreenText();
  EXPECT_TRUE(sysop->RowShows(25, "John Caller")) << sysop->ScreenText();
  EXPECT_FALSE(fs::exists(directory_.Path() + "/other-was-here")) << "another watcher's keys reached the shell";

  const size_t back = door.Received();
  door.CallerTypes("\r");
  ASSERT_TRUE(door.MenuShownSince(back)) << door.Describe();
  door.ChooseMenuItem(4);
  ExpectEnded(door, {sysop.get(), other.get()});
  EXPECT_TRUE(door.LineSettingsRestored());
}

// The attached terminal may be any size: smaller says so in one line, larger
// draws at the top-left, a resize redraws.
TEST_F(AttachTest, AnyTerminalSize) {
  DoorSession door = Call();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  AttachedSysop sysop(directory_.NewScratch(), socket_, door.Line(), 70, 20);
  EXPECT_TRUE(sysop.RowShows(20, "Console is 70 x 20: the door needs 80 x 25")) << sysop.ScreenText();
  EXPECT_TRUE(sysop.RowShows(7, "REGISTER FOR PLAY")) << sysop.ScreenText();

  sysop.Pane().Resize(100, 30);
  EXPECT_TRUE(sysop.RowShows(25, "John Caller")) << sysop.ScreenText();
  EXPECT_TRUE(ShowsTheCall(sysop, door)) << Difference(sysop, door);
  EXPECT_FALSE(sysop.Shows("Console is", Milliseconds(0))) << sysop.ScreenText();

  sysop.Pane().Resize(60, 24);
  EXPECT_TRUE(sysop.RowShows(24, "Console is 60 x 24: the door needs 80 x 25")) << sysop.ScreenText();
  door.ChooseMenuItem(4);
  ExpectEnded(door, {&sysop});
}

bool ShellGone(const DoorDirectory& directory, DoorSession& door) {
  std::string pid = directory.Read("shell.pid");
  pid.erase(pid.find_last_not_of('\n') + 1);
  return !pid.empty() && door.Line().PumpUntil([&] { return ::kill(std::stoi(pid), 0) != 0 && errno == ESRCH; });
}

// Detaching from the shell hangs the shell up and the call goes on; an end
// asked for while an attached shell runs ends the call, and the watcher hears of it.
TEST_F(AttachTest, TheShellEndsWithItsWatcherOrWithTheCall) {
  DoorSession door = ShellCall();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  {
    const auto sysop = Attach(door);
    ASSERT_TRUE(ShowsTheCall(*sysop, door)) << Difference(*sysop, door);
    sysop->Alt('j');
    ASSERT_TRUE(sysop->RowShows(5, kTestShellPrompt)) << sysop->ScreenText();
    sysop->Detach();
    EXPECT_EQ(sysop->WaitForExit(), 0);
    EXPECT_TRUE(door.CallerSees("The Sysop has Returned from DOS, Thanks for Waiting!")) << door.Describe();
    EXPECT_TRUE(ShellGone(directory_, door));
  }
  directory_.Write("shell.pid", "");
  const auto sysop = Attach(door);
  ASSERT_TRUE(sysop->RowShows(25, "John Caller")) << sysop->ScreenText();
  sysop->Alt('j');
  ASSERT_TRUE(sysop->RowShows(5, kTestShellPrompt)) << sysop->ScreenText();
  door.SignalDoor(SIGTERM);
  ExpectEnded(door, {sysop.get()});
  EXPECT_TRUE(ShellGone(directory_, door));
  EXPECT_TRUE(door.LineSettingsRestored());
}

// The caller's PTY is the door's controlling terminal, so the caller hanging
// up comes as SIGHUP: the shell runs on for the sysop, and once the sysop
// leaves it the call ends as carrier loss. (A SIGHUP from outside still ends
// the shell and the call: ShellSignalTest.)
TEST_F(AttachTest, TheShellOutlivesAHangUpOfTheCallersTerminal) {
  DoorSession door = ShellCall();
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(AwaitKeyAfter(door, "Listing.ans", 2)) << door.Describe();
  const auto sysop = Attach(door);
  ASSERT_TRUE(ShowsTheCall(*sysop, door)) << Difference(*sysop, door);
  sysop->Alt('j');
  ASSERT_TRUE(sysop->RowShows(5, kTestShellPrompt)) << sysop->ScreenText();
  door.Line().Close();
  std::this_thread::sleep_for(Milliseconds(500));  // the door takes the hang-up meanwhile
  sysop->Types("echo $((6 * 7))alive\r");
  EXPECT_TRUE(sysop->Shows("42alive")) << sysop->ScreenText();
  EXPECT_TRUE(door.Running());
  sysop->Types("exit\r");
  ExpectEnded(door, {sysop.get()}, "the call ended: No Carrier, Communication Lost.");
}

}  // namespace
}  // namespace vorn::e2e
