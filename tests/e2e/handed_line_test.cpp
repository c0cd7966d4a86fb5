// Lines used exactly as the host handed them over. What is not a terminal,
// a socket or a pipe is refused and left as it was: a read-only file or the
// door's own `2>>` log named in DOOR32.SYS, a folder, a listening socket,
// and standard output appended to a transcript; the sysop is told why. On
// two pipes (standard input and output), the close of either one ends the
// call as carrier loss while the door sleeps at the title.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

// A carrier loss's end: seen at once, then the second's pause of its notice.
constexpr Milliseconds kEndBound{3000};

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Door32SysNaming(int descriptor) {
  std::string file = Fixture("DOOR32.SYS");
  const size_t line2 = file.find("\r\n") + 2;
  return file.replace(line2, file.find("\r\n", line2) - line2, std::to_string(descriptor));
}

ChildLaunch DoorLaunch(const DoorDirectory& directory, const std::string& dropFile) {
  ChildLaunch launch;
  launch.argv = {VORN_DOOR_BINARY, dropFile};
  launch.directory = directory.Path();
  return launch;
}

std::optional<int> EndOf(ChildProcess& door, Milliseconds bound = kScreenWait) {
  PollUntil(bound, [&] { return !door.Running(); }, [] { std::this_thread::sleep_for(Milliseconds(5)); });
  return door.ExitStatus();
}

int OpenFile(const std::string& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC); }

int ListeningSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::listen(fd, 1);
  return fd;
}

struct RefusedLine {
  const char* name;
  std::function<int(const std::string& scratch)> open;  // the descriptor to hand over
  const char* why;
};

void PrintTo(const RefusedLine& c, std::ostream* out) { *out << c.name; }

const RefusedLine kRefusedLines[] = {
    {"ReadOnlyFile",
     [](const std::string& scratch) {
       WriteFile(scratch + "/notes.txt", "the host's own notes\n");
       return OpenFile(scratch + "/notes.txt", O_RDONLY);
     },
     "is a file"},
    {"Directory", [](const std::string& scratch) { return OpenFile(scratch, O_RDONLY | O_DIRECTORY); },
     "is a directory"},
    {"ListeningSocket", [](const std::string& scratch) { return ListeningSocket(scratch + "/listening.sock"); },
     "is a listening socket"},
};

class RefusedLineTest : public ::testing::TestWithParam<RefusedLine> {
 protected:
  DoorDirectory directory_;
};

// DOOR32.SYS names the descriptor the host handed over as the caller's line.
TEST_P(RefusedLineTest, IsLeftAsItWasAndTheSysopIsToldWhy) {
  const std::string scratch = directory_.NewScratch();
  const int handed = GetParam().open(scratch);
  ASSERT_GE(handed, 0);
  const std::string before = ReadFile(scratch + "/notes.txt");
  directory_.Write("door32.sys", Door32SysNaming(kHandedLine));
  const int log = OpenFile(scratch + "/errors.log", O_WRONLY | O_CREAT | O_TRUNC);
  ChildLaunch launch = DoorLaunch(directory_, "door32.sys");
  launch.errors = log;
  launch.handed = handed;
  launch.handedAs = kHandedLine;
  ChildProcess door(launch);
  ::close(log);
  EXPECT_EQ(EndOf(door), 0);
  ::close(handed);
  EXPECT_EQ(ReadFile(scratch + "/notes.txt"), before);
  const std::string told = ReadFile(scratch + "/errors.log");
  EXPECT_NE(told.find(std::string("the caller's line (descriptor 5) ") + GetParam().why), std::string::npos) << told;
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedLineTest, ::testing::ValuesIn(kRefusedLines),
                         [](const auto& info) { return std::string(info.param.name); });

// `vornsign door32.sys 2>>door-errors.log` where DOOR32.SYS names 2: the log
// is only ever appended to, and the caller's line is refused.
TEST(HandedLine, TheDoorsOwnAppendedLogNamedAsTheLineStaysWhole) {
  DoorDirectory directory;
  const std::string logPath = directory.NewScratch() + "/door-errors.log";
  const std::string earlier = "yesterday's line of the log\n";
  WriteFile(logPath, earlier);
  directory.Write("door32.sys", Door32SysNaming(STDERR_FILENO));
  const int log = OpenFile(logPath, O_WRONLY | O_APPEND);
  ChildLaunch launch = DoorLaunch(directory, "door32.sys");
  launch.errors = log;
  ChildProcess door(launch);
  ::close(log);
  EXPECT_EQ(EndOf(door), 0);
  const std::string after = ReadFile(logPath);
  EXPECT_EQ(after.substr(0, earlier.size()), earlier);
  EXPECT_EQ(after.find("\xff\xfb"), std::string::npos) << "no telnet offer went into the log";
}

// `vornsign DOOR.SYS >> transcript.log`, the caller on standard input.
TEST(HandedLine, StandardOutputAppendedToATranscriptIsRefusedAndLeftWhole) {
  DoorDirectory directory;
  const std::string scratch = directory.NewScratch();
  const std::string transcript = "the transcript so far\n";
  WriteFile(scratch + "/transcript.log", transcript);
  directory.Write("DOOR.SYS", DoorSys("John Caller", "30"));
  int keys[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  const int output = OpenFile(scratch + "/transcript.log", O_WRONLY | O_APPEND);
  const int log = OpenFile(scratch + "/errors.log", O_WRONLY | O_CREAT | O_TRUNC);
  ChildLaunch launch = DoorLaunch(directory, "DOOR.SYS");
  launch.input = keys[0];
  launch.output = output;
  launch.errors = log;
  ChildProcess door(launch);
  for (const int fd : {keys[0], output, log}) ::close(fd);
  EXPECT_EQ(EndOf(door), 0);
  ::close(keys[1]);
  EXPECT_EQ(ReadFile(scratch + "/transcript.log"), transcript);
  const std::string told = ReadFile(scratch + "/errors.log");
  EXPECT_NE(told.find("the caller's line (standard output) is a file"), std::string::npos) << told;
}

// The caller on two pipes, as a host that pipes stdio starts the door.
class PipePairCall {
 public:
  explicit PipePairCall(DoorDirectory& directory) : log_(directory.NewScratch() + "/calls.log") {
    directory.Write("DOOR.SYS", DoorSys("John Caller", "30"));
    int toDoor[2], fromDoor[2];
    if (::pipe2(toDoor, O_CLOEXEC) != 0 || ::pipe2(fromDoor, O_CLOEXEC) != 0) throw std::runtime_error("no pipes");
    keys_ = toDoor[1];
    screen_ = fromDoor[0];
    ChildLaunch launch = DoorLaunch(directory, "DOOR.SYS");
    launch.environment = {"VORN_LOG=" + log_};
    launch.input = toDoor[0];
    launch.output = fromDoor[1];
    door_ = std::make_unique<ChildProcess>(launch);
    ::close(toDoor[0]);
    ::close(fromDoor[1]);
  }
  ~PipePairCall() {
    CloseKeys();
    CloseScreen();
  }

  // The title's screen file has come and the door sleeps in its key wait.
  bool AtTheTitle(const std::string& titleEnd) {
    return PollUntil(kScreenWait, [&] { return received_.find(titleEnd) != std::string::npos && ProcessSleeps(door_->Pid()); },
                     [&] { Read(Milliseconds(20)); });
  }
  void CloseKeys() { Close(keys_); }
  void CloseScreen() { Close(screen_); }
  std::optional<int> EndStatus() {
    PollUntil(kEndBound, [&] { return !door_->Running(); }, [&] { Read(Milliseconds(5)); });
    return door_->ExitStatus();
  }
  std::string Logged() const { return ReadFile(log_); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  void Read(Milliseconds wait) {
    if (screen_ < 0) return std::this_thread::sleep_for(wait);
    pollfd watch{screen_, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(wait.count())) <= 0) return;
    char chunk[4096];
    const ssize_t count = ::read(screen_, chunk, sizeof chunk);
    if (count > 0) received_.append(chunk, static_cast<size_t>(count));
  }

  std::string log_;
  int keys_ = -1;
  int screen_ = -1;
  std::string received_;
  std::unique_ptr<ChildProcess> door_;
};

TEST(HandedLine, OnTwoPipesTheCloseOfEitherIsCarrierLossAtOnce) {
  for (const bool closeKeys : {true, false}) {
    SCOPED_TRACE(closeKeys ? "the caller's keys closed" : "the caller's screen closed");
    DoorDirectory directory;
    PipePairCall call(directory);
    ASSERT_TRUE(call.AtTheTitle(ScreenFileEnd(ReadFile(directory.Path() + "/VORN.ANS"))));
    if (closeKeys) {
      call.CloseKeys();
    } else {
      call.CloseScreen();
    }
    EXPECT_EQ(call.EndStatus(), 0);
    EXPECT_NE(call.Logged().find("No Carrier, Communication Lost."), std::string::npos) << call.Logged();
  }
}

}  // namespace
}  // namespace vorn::e2e
