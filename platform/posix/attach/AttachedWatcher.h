// platform/posix/attach/: the console socket and the attached watchers.
//
// One attached console's connection as the door keeps it: the frames it
// sent and not yet taken, what waits to be sent to it (on its frame pipe when
// it passed one with its hello, else on the socket), and the picture it was
// last sent. Sends and receives never block; a connection that closes, fails
// or breaks the protocol is marked gone for its owner to let go.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Text.h"
#include "platform/attach/AttachProtocol.h"
#include "platform/posix/OutputQueue.h"

namespace vorn {

struct AttachedWatcher {
  int id = 0;  // the source number its keys carry
  int fd = -1;
  int offeredPipe = -1;  // a descriptor that came before the hello was taken
  int framePipe = -1;    // where its frames go, once taken
  int64_t acceptedAt = 0;  // monotonic microseconds; a hello is due soon after
  attach::FrameDecoder decoder;
  OutputQueue unsent;
  bool greeted = false;   // said hello in our version
  bool pictured = false;  // has had a whole screen since it was greeted or its shell ended
  bool gone = false;
  attach::ScreenModel sent;
  attach::WindowSize window{25, 80};
  std::optional<attach::WindowSize> resized;  // a size it sent since the last look

  AttachedWatcher(int id, int fd) : id(id), fd(fd), unsent(fd, true) {}

  // With the hello: its frames go to the pipe it offered, if that is one.
  void TakeFramePipe();
  // The socket and the frame pipe (closed first, so a console that sees the
  // socket close has every frame before it).
  void Close();
  // Queues frames and writes what can go now.
  void Send(TextView frames);
  // Writes what it can of `unsent`.
  void Flush();
  // Writes what waits, waiting for room for at most `micros`.
  void DrainWithin(int64_t micros);
  // Reads one chunk into the decoder; false when nothing came (or it is gone).
  bool Receive();
  // Its next whole frame, if any; marks it gone once the stream is broken.
  std::optional<attach::Frame> NextFrame();
  // A window size frame: taken, or the watcher is gone when it is malformed.
  void TakeWindowSize(const attach::Frame& frame);
};

}  // namespace vorn
