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
#include <string>
#include <vector>

#include "platform/attach/AttachProtocol.h"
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
  // Says hello, passing `terminal` when it is one (-1: frames).
  Console(const std::string& path, int terminal) {
    const auto address = UnixSocketAddress(path);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connected_ = address && ::connect(fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    Text hello;
    if (terminal >= 0) {
      attach::AppendHelloWithTerminal(16, hello);
      connected_ = connected_ && SendWithDescriptor(fd_, hello, terminal);
    } else {
      attach::AppendHello(attach::Type::kHello, hello);
      connected_ = connected_ && ::send(fd_, hello.data(), hello.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(hello.size());
    }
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

enum class Stalls { kInFrames, kOnItsTerminal };

class StalledWatcherTest : public ::testing::TestWithParam<Stalls> {
 protected:
  StalledWatcherTest() { listening_ = !hub_.Listen(directory_.Path() + "/node1").has_value(); }

  // One pass of the door's wait, of at most 10 ms.
  void Serve() {
    std::vector<pollfd> waits;
    hub_.AddWaits(waits, true);
    ::poll(waits.data(), waits.size(), 10);
    hub_.HandleWaits(waits.data(), waits.size(), keys_);
  }
  // A console attached and welcomed, passing `terminal` when it is one.
  std::unique_ptr<Console> Attach(int terminal = -1) {
    auto console = std::make_unique<Console>(directory_.Path() + "/node1", terminal);
    for (int serve = 0; serve < kMostServes && console->Connected() && !console->Welcomed(); ++serve) {
      Serve();
      console->Read();
    }
    return console;
  }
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
  void Publish(int n) {
    const attach::ScreenModel picture = Picture(n);
    hub_.Publish(picture.video, picture.cursorRow, picture.cursorColumn);
  }

  testing::TempDoorDirectory directory_;
  WatcherHub hub_;
  LocalKeyParser keys_;
  bool listening_ = false;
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
    Publish(n);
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
  for (int n = 0; n < kPictures; ++n) Publish(n);
  const size_t unread = StalledUnread(*stalled);
  EXPECT_GT(unread, 0u) << "it stalled";

  size_t read = 0;
  for (int serve = 0; serve < kMostServes; ++serve) {
    const size_t now = StalledReads(*stalled);
    if (serve > 2 && now == 0) break;
    read += now;
    Serve();
    Publish(kPictures - 1);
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
