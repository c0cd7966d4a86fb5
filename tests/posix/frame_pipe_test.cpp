// An attached console's frame pipe, as the door takes it: a pipe's write end
// passed with the hello carries every frame after it, and nothing more goes
// on the socket; anything else passed, or passed later, is closed and the
// frames stay on the socket.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/attach/AttachProtocol.h"
#include "platform/posix/attach/AttachedWatcher.h"
#include "platform/posix/attach/FramePipe.h"

namespace vorn {
namespace {

// Whatever waits on `fd` now, without waiting; "<end>" at its end.
std::string WaitingOn(int fd) {
  char bytes[256];
  const ssize_t count = ::read(fd, bytes, sizeof bytes);
  if (count == 0) return "<end>";
  return count < 0 ? "" : std::string(bytes, static_cast<size_t>(count));
}

struct Pipe {
  int readEnd = -1, writeEnd = -1;
  Pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) readEnd = ends[0], writeEnd = ends[1];
  }
  ~Pipe() {
    ::close(readEnd);
    CloseWriteEnd();
  }
  void CloseWriteEnd() {
    if (writeEnd >= 0) ::close(writeEnd);
    writeEnd = -1;
  }
};

// A console's connection: the door's watcher on one end of a socket pair.
struct Connection {
  int console = -1;
  std::unique_ptr<AttachedWatcher> door;
  Connection() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return;
    console = ends[1];
    door = std::make_unique<AttachedWatcher>(1, ends[0]);
  }
  ~Connection() {
    if (door) door->Close();
    ::close(console);
  }
  // The console sends `frames` with `descriptor`; the door reads them.
  bool Sends(TextView frames, int descriptor) { return SendWithDescriptor(console, frames, descriptor) && door->Receive(); }
  // The door takes the console's hello, sent with `descriptor`.
  bool Greeted(int descriptor) {
    Text hello;
    attach::AppendHello(attach::Type::kHello, hello);
    if (!Sends(hello, descriptor) || !door->NextFrame()) return false;
    door->TakeFramePipe();
    door->greeted = true;
    return true;
  }
};

TEST(FramePipeTest, APipesWriteEndWithTheHelloCarriesTheFrames) {
  Pipe pipe;
  Connection connection;
  ASSERT_TRUE(connection.Greeted(pipe.writeEnd));
  pipe.CloseWriteEnd();  // the console keeps only the read end
  connection.door->Send("frames");
  EXPECT_EQ(WaitingOn(pipe.readEnd), "frames");
  EXPECT_EQ(WaitingOn(connection.console), "") << "nothing more on the socket";
  connection.door->Close();
  EXPECT_EQ(WaitingOn(pipe.readEnd), "<end>") << "let go, the pipe is closed too";
}

TEST(FramePipeTest, WhatIsNoPipesWriteEndIsRefused) {
  Pipe pipe;
  Connection other;
  for (const int offered : {pipe.readEnd, other.console}) {
    Connection connection;
    ASSERT_TRUE(connection.Greeted(offered));
    connection.door->Send("frames");
    EXPECT_EQ(WaitingOn(connection.console), "frames") << "offered descriptor " << offered;
    EXPECT_EQ(connection.door->framePipe, -1);
  }
}

TEST(FramePipeTest, APipePassedAfterTheHelloIsClosed) {
  Pipe first, later;
  Connection connection;
  ASSERT_TRUE(connection.Greeted(first.writeEnd));
  Text key;
  attach::AppendKey({'a', false}, key);
  ASSERT_TRUE(connection.Sends(key, later.writeEnd));
  later.CloseWriteEnd();
  EXPECT_EQ(WaitingOn(later.readEnd), "<end>") << "the door kept no copy of the write end";
  ASSERT_TRUE(connection.door->NextFrame());
  connection.door->Send("frames");
  first.CloseWriteEnd();
  EXPECT_EQ(WaitingOn(first.readEnd), "frames");
}

}  // namespace
}  // namespace vorn
