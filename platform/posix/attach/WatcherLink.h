// platform/posix/attach/: the console socket and the attached watchers.
//
// One attached console's connection as the door keeps it: the frames it
// sent and not yet taken, the frames that wait to be sent to it, a terminal
// it passed that waits for its hello, and where it stands. Writes and
// receives never block; a connection that closes, fails or breaks the
// protocol is gone, for its owner to let go.
#pragma once

#include <poll.h>

#include <optional>
#include <vector>

#include "platform/Text.h"
#include "platform/attach/AttachProtocol.h"
#include "platform/posix/OutputQueue.h"

namespace vorn {

// Where a console's connection stands.
enum class LinkStanding {
  kNewcomer,  // connected, no hello taken yet: a terminal may come with the hello
  kWatching,  // said hello in our version
  kLeaving,   // told its last (a who listing, our version): let go once that is sent
  kGone,      // closed, failed or broke the protocol: let go at the next chance
};

class WatcherLink {
 public:
  WatcherLink(Kernel& kernel, int fd) : kernel_(kernel), fd_(fd), unsent_(kernel, fd, true) {}
  ~WatcherLink();
  WatcherLink(const WatcherLink&) = delete;
  WatcherLink& operator=(const WatcherLink&) = delete;

  Kernel& TheKernel() const { return kernel_; }
  int Descriptor() const { return fd_; }
  bool Gone() const { return standing_ == LinkStanding::kGone; }
  void MarkGone() { standing_ = LinkStanding::kGone; }
  void LeaveOnceSent();
  // Nothing more to do with it: gone, or leaving with all it was told sent.
  bool Done() const { return Gone() || (standing_ == LinkStanding::kLeaving && unsent_.Empty()); }
  // Its hello was taken: no terminal is taken from it any more.
  void StartWatching();
  // The terminal it passed before its hello, opened for drawing when the
  // hello says its colours; -1 if none, or anything else passed (closed).
  int TakeTerminal(bool saysColours);

  // For one wait: what it sends (with `input`) and room for what waits.
  void AddWait(std::vector<pollfd>& waits, bool input) const;
  // Reads one chunk into the decoder; false when nothing came (or it is gone).
  bool Receive();
  // Its next whole frame, if any; it is gone once the stream is broken.
  std::optional<attach::Frame> NextFrame();
  // Everything it has sent so far, read and dropped.
  void DropInput();

  // Queues frames and writes what can go now.
  void Send(TextView frames);
  // Writes what it can of what waits.
  void Flush();
  // Writes what waits, waiting for room for at most `micros`.
  void DrainWithin(int64_t micros);
  bool Behind() const { return !unsent_.Empty(); }
  OutputQueue& Unsent() { return unsent_; }
  const OutputQueue& Unsent() const { return unsent_; }

 private:
  Kernel& kernel_;
  int fd_;
  int offered_ = -1;  // a descriptor that came before the hello was taken
  LinkStanding standing_ = LinkStanding::kNewcomer;
  attach::FrameDecoder decoder_;
  OutputQueue unsent_;
};

}  // namespace vorn
