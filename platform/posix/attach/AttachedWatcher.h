// platform/posix/attach/: the console socket and the attached watchers.
//
// One attached console's connection as the door keeps it: the frames it
// sent and not yet taken, the frames that wait to be sent to it, and either
// the terminal it passed with its hello, which the door draws on (with what
// waits to be written there), or the picture it was last sent in frames.
// Writes and receives never block; a connection that closes, fails or
// breaks the protocol is marked gone for its owner to let go.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Text.h"
#include "platform/attach/AttachProtocol.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/console/ConsoleRenderer.h"

namespace vorn {

struct AttachedWatcher {
  Kernel* kernel;
  int id = 0;  // the source number its keys carry
  int fd = -1;
  int offered = -1;   // a descriptor that came before the hello was taken
  int terminal = -1;  // the console's terminal, once taken: the door draws on it
  int64_t acceptedAt = 0;  // monotonic microseconds; a hello is due soon after
  attach::FrameDecoder decoder;
  OutputQueue unsent;
  std::optional<ConsoleRenderer> renderer;  // for the terminal
  OutputQueue drawn;                        // what waits to be written to the terminal
  Text drawing;  // the frame being drawn, kept for its room
  bool greeted = false;     // said hello in our version
  bool pictured = false;    // has had a whole screen since it was greeted or its shell ended
  bool gone = false;
  attach::ScreenModel sent;
  attach::WindowSize window{25, 80};
  std::optional<attach::WindowSize> resized;  // a size it sent since the last look

  AttachedWatcher(Kernel& kernel, int id, int fd) : kernel(&kernel), id(id), fd(fd), unsent(kernel, fd, true) {}

  // With the hello: the door draws on the terminal it offered, if that is one.
  void TakeTerminal(std::optional<uint8_t> colours);
  bool Draws() const { return terminal >= 0; }
  // Brings its terminal to the picture, unless what was drawn before is
  // still being written (a frame skipped: the next one catches up).
  void Draw(const VideoBuffer& video, int cursorRow, int cursorColumn);
  // Bytes for its terminal as they are (the shell's).
  void WriteToTerminal(TextView bytes);
  // Writes what it can of `drawn`.
  void FlushTerminal();
  // The terminal's queue written, waiting for room for at most `micros`.
  void DrainTerminalWithin(int64_t micros);
  // The socket and the terminal.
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
