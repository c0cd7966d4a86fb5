// The attached consoles as the door serves them: consoles connect to the
// call's socket and say hello, in frames or passing a terminal, and the door
// publishes picture after picture. A console that stops reading holds
// nobody back: every other one is shown every picture, its own queue never
// holds more than about one picture, and it is shown the latest once it
// reads again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/attach/AttachProtocol.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/attach/ConsoleSocket.h"
#include "platform/posix/attach/PassedTerminal.h"
#include "platform/posix/attach/WatcherHub.h"
#include "tests/posix/PtyPair.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

constexpr int kPictures = 400;  // far more than a socket or a terminal holds unread
constexpr int kMostServes = 200;

// Picture `n`: its label, repeated along every other row (the odd rows for
// odd n), the rows between blank, all light grey on black; every cell
// changes from one to the next.
std::string Label(int n) { return "P" + std::to_string(100000 + n); }

attach::ScreenModel Picture(int n) {
  attach::ScreenModel picture;
  for (size_t i = 0; i < picture.video.bytes.size(); i += 2) {
    picture.video.bytes[i] = ' ';
    picture.video.bytes[i + 1] = 0x07;
  }
  const std::string label = Label(n) + " ";
  for (int row = n % 2; row < kScreenRows; row += 2) {
    for (int column = 0; column < kScreenColumns; ++column) {
      picture.video.bytes[2 * (row * kScreenColumns + column)] = label[column % label.size()];
    }
  }
  return picture;
}

std::string RowOf(const attach::ScreenModel& picture, int row) {
  std::string text;
  for (int column = 0; column < kScreenColumns; ++column) {
    text += static_cast<char>(picture.video.bytes[2 * (row * kScreenColumns + column)]);
  }
  return text;
}

// Bytes that wait unread on `fd` (a socket, or a terminal's master).
size_t UnreadOn(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? static_cast<size_t>(count) : 0;
}

// One console's end of the call's socket, reading frames into its picture.
class Console {
 public:
  // Connects and, with `hello`, says hello, passing `terminal` when it is one (-1: frames).
  Console(const std::string& path, int terminal, bool hello = true) {
    const auto address = UnixSocketAddress(path);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connected_ = address && ::connect(fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    if (hello) SayHello(terminal);
  }
  void SayHello(int terminal) {
    Text hello;
    if (terminal >= 0) {
      attach::AppendHelloWithTerminal(16, hello);
      connected_ = connected_ && SendWithDescriptor(RealKernel(), fd_, hello, terminal);
    } else {
      attach::AppendHello(attach::Type::kHello, hello);
      Send(hello);
    }
  }
  void Send(TextView frames) {
    connected_ = connected_ && ::send(fd_, frames.data(), frames.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frames.size());
  }
  ~Console() { ::close(fd_); }

  bool Connected() const { return connected_; }
  bool Welcomed() const { return welcomed_; }
  size_t Unread() const { return UnreadOn(fd_); }
  const attach::ScreenModel& Shown() const { return shown_; }
  // Reads what has come, without waiting; the bytes read.
  size_t Read() {
    size_t total = 0;
    char bytes[65536];
    for (ssize_t count; (count = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT)) > 0;) {
      decoder_.Feed(TextView(bytes, static_cast<size_t>(count)));
      total += static_cast<size_t>(count);
    }
    while (const auto frame = decoder_.Next()) {
      if (frame->type == attach::Type::kWelcome) welcomed_ = true;
      attach::ApplyScreenUpdate(*frame, shown_);
    }
    return total;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool welcomed_ = false;
  attach::FrameDecoder decoder_;
  attach::ScreenModel shown_;
};

// Everything that waits on a terminal's master now; the bytes read.
size_t DrainTerminal(int master) {
  size_t total = 0;
  char bytes[65536];
  for (ssize_t count; (count = ::read(master, bytes, sizeof bytes)) > 0;) total += static_cast<size_t>(count);
  return total;
}

// A terminal for a console to pass: 80 by 25, its master non-blocking.
struct ConsoleTerminal : testing::PtyPair {
  ConsoleTerminal() {
    const winsize size{25, 80, 0, 0};
    ::ioctl(FarFd(), TIOCSWINSZ, &size);
    ::fcntl(FarFd(), F_SETFL, ::fcntl(FarFd(), F_GETFL) | O_NONBLOCK);
  }
};

// A door's hub listening on a fresh socket, and its wait as the door runs it.
class HubTest : public ::testing::Test {
 protected:
  HubTest() { listening_ = !hub_.Listen(Socket()).has_value(); }

  std::string Socket() const { return directory_.Path() + "/node1"; }
  // One pass of the door's wait, of at most 10 ms.
  void Serve() {
    std::vector<pollfd> waits;
    hub_.AddWaits(waits, true);
    ::poll(waits.data(), waits.size(), 10);
    hub_.HandleWaits(waits.data(), waits.size(), keys_);
  }
  // Passes until `console` is welcomed (or it could not say hello).
  void ServeUntilWelcomed(Console& console) {
    for (int serve = 0; serve < kMostServes && console.Connected() && !console.Welcomed(); ++serve) {
      Serve();
      console.Read();
    }
  }
  // A console attached and welcomed, passing `terminal` when it is one.
  std::unique_ptr<Console> Attach(int terminal = -1) {
    auto console = std::make_unique<Console>(Socket(), terminal);
    ServeUntilWelcomed(*console);
    return console;
  }
  // The number `console`'s keys carry: it types one.
  std::optional<int> SourceOf(Console& console) {
    Text key;
    attach::AppendKey({'k', false}, key);
    console.Send(key);
    for (int serve = 0; serve < kMostServes && !keys_.HasKey(); ++serve) Serve();
    if (!keys_.HasKey()) return std::nullopt;
    return keys_.TakeKey().source;
  }
  void Publish(const attach::ScreenModel& picture) { hub_.Publish(picture.video, picture.cursorRow, picture.cursorColumn); }

  testing::TempDoorDirectory directory_;
  WatcherHub hub_{RealKernel()};
  LocalKeyParser keys_;
  bool listening_ = false;
};

// A console gone before the shell's banner reaches it: the banner finds it
// gone, and no shell runs for it.
TEST_F(HubTest, NoShellRunsForAConsoleTheBannerFindsGone) {
  ASSERT_TRUE(listening_);
  auto console = Attach();
  ASSERT_TRUE(console->Welcomed());
  const auto source = SourceOf(*console);
  ASSERT_TRUE(source);
  console.reset();
  bool ran = false;
  const attach::ScreenModel banner = Picture(1);
  EXPECT_TRUE(hub_.RunShell(*source, banner.video, 0, 0, [&](SysopEndpoint&) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(hub_.Shown()) << "the gone console is let go";
}

// A console that connected while the shell ran and said hello just as it
// ended is welcomed: only what the watchers typed meanwhile is dropped.
TEST_F(HubTest, AHelloSaidAsTheShellEndsIsTaken) {
  ASSERT_TRUE(listening_);
  const auto sysop = Attach();
  ASSERT_TRUE(sysop->Welcomed());
  const auto source = SourceOf(*sysop);
  ASSERT_TRUE(source);
  std::unique_ptr<Console> newcomer;
  const attach::ScreenModel banner = Picture(1);
  hub_.RunShell(*source, banner.video, 0, 0, [&](SysopEndpoint& shell) {
    newcomer = std::make_unique<Console>(Socket(), -1, false);
    std::vector<pollfd> waits;
    shell.AddWaitsBeside(waits);
    ::poll(waits.data(), waits.size(), 1000);  // the connection comes
    shell.HandleWaitsBeside(waits.data(), waits.size());
    newcomer->SayHello(-1);
  });
  ServeUntilWelcomed(*newcomer);
  EXPECT_TRUE(newcomer->Welcomed());
}

enum class Stalls { kInFrames, kOnItsTerminal };

class StalledWatcherTest : public HubTest, public ::testing::WithParamInterface<Stalls> {
 protected:
  // The stalled console, attached before any other.
  std::unique_ptr<Console> AttachTheStalled() {
    return Attach(GetParam() == Stalls::kOnItsTerminal ? stalledTerminal_.NearFd() : -1);
  }
  // What waits for the stalled console where it stalls.
  size_t StalledUnread(const Console& stalled) const {
    return GetParam() == Stalls::kOnItsTerminal ? UnreadOn(stalledTerminal_.FarFd()) : stalled.Unread();
  }
  // The stalled console reads what waits where it stalls; the bytes read.
  size_t StalledReads(Console& stalled) {
    return GetParam() == Stalls::kOnItsTerminal ? DrainTerminal(stalledTerminal_.FarFd()) : stalled.Read();
  }

  ConsoleTerminal stalledTerminal_;
};

TEST_P(StalledWatcherTest, HoldsBackNoOtherWatcher) {
  ASSERT_TRUE(listening_);
  const auto stalled = AttachTheStalled();
  ConsoleTerminal drawnOn;
  const auto inFrames = Attach();
  const auto onTerminal = Attach(drawnOn.NearFd());
  ASSERT_TRUE(stalled->Welcomed() && inFrames->Welcomed() && onTerminal->Welcomed());
  size_t framesRead = 0;
  for (int n = 0; n < kPictures; ++n) {
    Publish(Picture(n));
    framesRead += inFrames->Read();
    ASSERT_EQ(RowOf(inFrames->Shown(), n % 2).substr(0, Label(n).size()), Label(n)) << "picture " << n;
    ASSERT_NE(drawnOn.ReadFor(Label(n)).find(Label(n)), std::string::npos) << "picture " << n;
  }
  const size_t stalledRead = StalledReads(*stalled);
  EXPECT_LT(stalledRead, framesRead / 2) << "the stalled console did stall";
}

// The door holds what a stalled console has not taken within its backlog
// (beyond what the socket or the terminal holds), where pictures it kept
// queuing would be megabytes.
TEST_P(StalledWatcherTest, HoldsLittleForItAndShowsItTheLatestOnceItReads) {
  ASSERT_TRUE(listening_);
  const auto stalled = AttachTheStalled();
  ASSERT_TRUE(stalled->Welcomed());
  for (int n = 0; n < kPictures; ++n) Publish(Picture(n));
  const size_t unread = StalledUnread(*stalled);
  EXPECT_GT(unread, 0u) << "it stalled";

  size_t read = 0;
  for (int serve = 0; serve < kMostServes; ++serve) {
    const size_t now = StalledReads(*stalled);
    if (serve > 2 && now == 0) break;
    read += now;
    Serve();
    Publish(Picture(kPictures - 1));
  }
  EXPECT_LE(read - std::min(read, unread), kOutputBacklog) << "the door held every picture for it";
  if (GetParam() == Stalls::kInFrames) {
    EXPECT_EQ(RowOf(stalled->Shown(), (kPictures - 1) % 2), RowOf(Picture(kPictures - 1), (kPictures - 1) % 2));
  }
}

INSTANTIATE_TEST_SUITE_P(EitherKind, StalledWatcherTest, ::testing::Values(Stalls::kInFrames, Stalls::kOnItsTerminal),
                         [](const auto& info) { return info.param == Stalls::kInFrames ? "InFrames" : "OnItsTerminal"; });

}  // namespace
}  // namespace vorn
