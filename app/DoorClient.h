// One connection to a door's console socket, for any sysop's tool: `vornsign
// --attach`, `vornsign --who` and the board. It connects only through
// DoorSocket's checks (the walked socket node, the answering process's user),
// within kDoorAnswerMicros, says the hello, gives the door kDoorAnswerMicros
// more to answer it, turns the door's bytes into events (ClientSession) and
// queues the client's keys, shell bytes and window sizes for the socket.
//
// It never blocks once connected, but in Await and Leave, so one process may
// hold many: poll each client's Descriptor for its PollEvents, until the
// nearest AnswerDue, and hand each its revents with Step. A tool that holds
// one may Await instead.
#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/DoorSocket.h"
#include "platform/Text.h"
#include "platform/attach/ClientSession.h"
#include "platform/posix/OutputQueue.h"

namespace vorn {

class DoorClient {
 public:
  // The client of the door at `path`, connected; none, and why in `refusal`,
  // when the socket fails DoorSocket's checks or the door does not take the
  // connection in time.
  static std::optional<DoorClient> Connect(Kernel& kernel, const std::string& path, DoorRefusal& refusal);
  // A client on a stream socket connected already, whose peer the caller
  // has checked as Connect does (or a test's socket pair); it closes it.
  DoorClient(Kernel& kernel, int socket);
  DoorClient(DoorClient&& other) noexcept;
  DoorClient& operator=(DoorClient&& other) noexcept;
  DoorClient(const DoorClient&) = delete;
  DoorClient& operator=(const DoorClient&) = delete;
  ~DoorClient();

  // The first frame, sent at once; from then on the door has
  // kDoorAnswerMicros to answer. False when the door has gone already.
  bool Watch();
  // Watches with `terminal` passed along, for the door to draw on (it shows
  // `colours` colours); false when the door has gone. Only when DoorMayHave
  // it (see MayHave): else the caller Watches in frames.
  bool WatchPassing(int terminal, uint8_t colours);
  bool MayHave(int terminal) const { return DoorMayHave(*kernel_, socket_, terminal); }
  bool AskWho();

  // For poll(): POLLIN, and POLLOUT while queued bytes wait. A client that
  // cannot take more of the door's output now leaves POLLIN out itself.
  int Descriptor() const { return socket_; }
  short PollEvents() const;
  // When the door's answer is due (MonotonicMicros), while it is awaited.
  std::optional<int64_t> AnswerDue() const;
  // Milliseconds for poll() until AnswerDue (rounded up), -1 when nothing is awaited.
  int MillisToAnswer() const;

  // What `revents` (from poll, 0 after a timeout) allows: queued bytes
  // written, the door's bytes read and turned into events, and the
  // answer's deadline checked. Events are appended.
  void Step(short revents, std::vector<attach::ClientEvent>& events);
  // One wait for this client alone, until something happens or the answer
  // is overdue, then Step: for a tool that holds one client and nothing else.
  void Await(std::vector<attach::ClientEvent>& events);

  // Queued for the door, sent as the socket takes them (Send, Step).
  void QueueKey(attach::KeyMessage key);
  void QueueShellInput(TextView bytes);
  void QueueWindowSize(attach::WindowSize size);
  // Writes what the socket takes now; a door that has gone is a kFailed.
  void Send(std::vector<attach::ClientEvent>& events);

  // Says this client is leaving, and waits (at most kLastOutputMicros) for
  // the door to let it go: what it was drawing on a passed terminal is
  // written before the client takes that terminal back. Nothing when the
  // door has gone or the call has ended.
  void Leave();

  const attach::ClientSession& Session() const { return session_; }
  bool Over() const { return session_.Over(); }

 private:
  bool SayFirst(attach::Asking asking);
  bool Said(bool sent);
  void MarkDoorGone();
  void Read(std::vector<attach::ClientEvent>& events);

  Kernel* kernel_;
  int socket_ = -1;
  OutputQueue toDoor_;
  attach::ClientSession session_{attach::Asking::kWatch};
  std::optional<int64_t> answerDue_;
  bool doorGone_ = false;  // the socket is closed on the door's side
};

}  // namespace vorn
