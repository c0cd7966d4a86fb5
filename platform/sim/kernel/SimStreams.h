// The simulated kernel's byte streams: one bounded Channel per direction,
// and the ends that read one channel and write another. A pipe is one
// channel, a socket pair and a connected Unix socket two, a PTY two with the
// terminal's state beside them. Readers and writers are counted, not
// flagged, so an end opened twice (a PTY's slave, a duplicated socket) is
// gone only when every holder has let go: that is when the far side sees
// end of file, EPIPE or a hang-up.
#pragma once

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/kernel/SimObjects.h"

namespace vorn::sim {

class Channel {
 public:
  explicit Channel(size_t capacity) : capacity_(capacity) {}

  size_t Held() const { return bytes_.size(); }
  size_t Room() const { return Held() >= capacity_ ? 0 : capacity_ - Held(); }
  bool Empty() const { return bytes_.empty(); }
  bool WritersGone() const { return writers_ == 0; }
  bool ReadersGone() const { return readers_ == 0; }
  void SetCapacity(size_t capacity) { capacity_ = capacity; }
  uint64_t PutCount() const { return putCount_; }      // bytes ever put
  uint64_t TakenCount() const { return takenCount_; }  // bytes ever taken or cleared

  size_t Put(std::span<const char> bytes);  // as much as there is room for
  size_t Take(std::span<char> into);  // never past descriptors passed with later bytes
  std::string TakeAll();
  void Clear();
  // Descriptors passed (SCM_RIGHTS) with the bytes put next; they come out
  // with the read that takes the first of those bytes.
  void Attach(std::vector<DescriptionPtr> passed);
  std::vector<DescriptionPtr> TakePassed();  // what came with the bytes last taken

  void AddReader() { ++readers_; }
  void DropReader() { --readers_; }
  void AddWriter() { ++writers_; }
  void DropWriter() { --writers_; }

 private:
  struct Passed {
    uint64_t at;  // the count of bytes ever put when they were attached
    std::vector<DescriptionPtr> descriptions;
  };

  std::deque<char> bytes_;
  std::deque<Passed> passed_;
  std::vector<DescriptionPtr> taken_;
  uint64_t putCount_ = 0;
  uint64_t takenCount_ = 0;
  size_t capacity_;
  int readers_ = 0;
  int writers_ = 0;
};

using ChannelPtr = std::shared_ptr<Channel>;

// Reads `in` and writes `out` (either may be absent, as for a pipe's ends).
class StreamEnd : public SimObject {
 public:
  StreamEnd(ChannelPtr in, ChannelPtr out);
  ~StreamEnd() override;

  ssize_t Read(std::span<char> into) override;
  ssize_t Write(std::span<const char> bytes) override;
  short Ready() const override;

  Channel* In() const { return in_.get(); }
  Channel* Out() const { return out_.get(); }
  const ChannelPtr& SharedIn() const { return in_; }
  const ChannelPtr& SharedOut() const { return out_; }
  void ShutDown(bool reading, bool writing);  // shutdown()

 protected:
  ChannelPtr in_;
  ChannelPtr out_;
  bool readShut_ = false;
  bool writeShut_ = false;
};

// A connected Unix stream socket, or one of a pair: whom the peer's
// credentials name (SO_PEERCRED) and the send timeout a blocking call keeps.
// A TCP connection's sending side, as far as a line can tell: with Nagle's
// algorithm on (TCP_NODELAY off) a write shorter than a segment waits while
// the segment before is unacknowledged, and the far end acknowledges only
// when its delayed-ACK timer runs out, unless it sends something itself.
struct TcpSending {
  static constexpr size_t kSegment = 1448;
  static constexpr int64_t kDelayedAckMicros = 40'000;

  bool noDelay = false;
  int64_t unacknowledgedUntil = 0;  // when the last segment sent is acknowledged
  std::string held;                 // short writes waiting for that
};

class SocketEnd : public StreamEnd {
 public:
  SocketEnd(ChannelPtr in, ChannelPtr out, struct ucred peer);
  short Ready() const override;
  bool IsSocket() const override { return true; }
  ssize_t Write(std::span<const char> bytes) override;

  struct ucred peer;
  std::optional<TcpSending> tcp;  // a TCP connection's, not a Unix socket's
};

// /dev/null: reads end at once, writes take everything.
class NullDevice : public SimObject {
 public:
  NullDevice();
  ssize_t Read(std::span<char>) override { return 0; }
  ssize_t Write(std::span<const char> bytes) override { return static_cast<ssize_t>(bytes.size()); }
  short Ready() const override;
};

// What both ends of a PTY share: the line's modes and size, and whether a
// modem's lines stand behind it (a serial device does; a PTY has none).
struct TerminalState {
  termios modes{};
  winsize size{};
  std::optional<int> modemLines;  // TIOCM_* bits of a serial device
  pid_t session = 0;     // the session it is the controlling terminal of, 0 when none
  pid_t foreground = 0;  // its foreground process group
  std::function<void(TerminalState&)> hungUp;  // the kernel's: SIGHUP and SIGCONT to that session
  std::function<ObjectPtr()> openSlave;        // a new open of its slave; null once hung up
  dev_t device = 0;                            // the slave's device number
  uint64_t writtenBeforeRead = 0;  // the slave's output put before the program last read its input
};

// The master's side of a PTY: reads what the slave wrote, writes what the
// slave reads. With every slave closed its read fails with EIO.
class PtyMaster : public StreamEnd {
 public:
  PtyMaster(ChannelPtr in, ChannelPtr out, std::shared_ptr<TerminalState> terminal);
  ~PtyMaster() override;
  ssize_t Read(std::span<char> into) override;
  short Ready() const override;
  bool IsTerminal() const override { return true; }

  std::shared_ptr<TerminalState> terminal;
};

// The slave's side: the program's terminal. Once the master is gone it is
// hung up: reads see end of file, writes fail with EIO.
class PtySlave : public StreamEnd {
 public:
  PtySlave(ChannelPtr in, ChannelPtr out, std::shared_ptr<TerminalState> terminal);
  ssize_t Read(std::span<char> into) override;
  ssize_t Write(std::span<const char> bytes) override;
  short Ready() const override;
  bool IsTerminal() const override { return true; }
  bool HungUp() const { return in_->WritersGone(); }

  std::shared_ptr<TerminalState> terminal;
};

}  // namespace vorn::sim
