// The sysop's terminal: raw mode and the full-screen mode for the call, the
// renderer's frames written without ever blocking the door (what the terminal
// cannot take yet waits, and frames are skipped until it has), the bytes it
// sends handed to the key parser, and a hang-up that leaves the door headless.
// What was typed before the door opened it is dropped: keys meant for the
// program before must not act on the call.
#pragma once

#include <sys/ioctl.h>

#include <optional>
#include <string>

#include "platform/Text.h"
#include "platform/VideoBuffer.h"
#include "platform/posix/console/ConsoleRenderer.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/posix/console/TerminalInfo.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/TerminalModes.h"

namespace vorn {

// The size of the terminal at fd; none for what is no terminal, or has no size.
std::optional<winsize> TerminalWindowSize(Kernel& kernel, int fd);

// Queues in `output` the frame that brings the terminal at fd from what
// `renderer` drew last to the picture, fitted to the terminal's size;
// nothing while `output` still holds what went before (the terminal is
// behind: this frame is skipped, and the next catches up). `frame` is room
// kept between frames.
void QueueFrame(Kernel& kernel, int fd, ConsoleRenderer& renderer, OutputQueue& output, Text& frame,
                const VideoBuffer& video, int cursorRow, int cursorColumn);

class ConsoleTerminal {
 public:
  explicit ConsoleTerminal(Kernel& kernel) : kernel_(kernel) {}
  ~ConsoleTerminal() { Restore(); }
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  // The terminal at path, or the one on standard input when path is empty.
  // False (and headless) when it is no terminal, or when isTheCallers holds
  // for what was opened: that is decided before a byte goes to it.
  bool Open(const std::string& path, const CallersTerminalTest& isTheCallers = {});
  bool Active() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  std::optional<FileIdentity> Identity() const { return identity_; }

  void Render(const VideoBuffer& video, int cursorRow, int cursorColumn);
  // A frame written whole, waiting a bounded time for a slow terminal.
  void RenderCompletely(const VideoBuffer& video, int cursorRow, int cursorColumn);
  void RedrawAll();  // the screen is unknown (a shell ran on it): the next frame draws everything
  bool HasUnwrittenOutput() const { return !output_.Empty(); }
  size_t UnwrittenSize() const { return output_.Size(); }
  void ReadKeys(LocalKeyParser& keys);
  bool ProbeHangUp();  // true (and headless) when the terminal hung up
  bool HungUp() const { return hungUp_; }  // it was open and has gone away

  // Raw bytes, for what the sysop's shell reads and writes: the sysop's
  // bytes there are now, and output queued and written without blocking.
  void ReadBytes(Text& bytes);
  void Write(TextView bytes);
  void WriteQueued() { WriteSome(); }
  void DrainWithin(int64_t micros);
  std::optional<winsize> WindowSize() const;
  ColourDepth Depth() const { return traits_.depth; }
  // The terminal as found, then the closing line (if any) on it, the
  // descriptor closed; later calls do nothing.
  void Restore(TextView closingLine = {});

 private:
  void EnterCallMode();
  void LeaveCallMode();
  void WriteSome();
  void UpdateVisibleArea();
  void GoHeadless();
  void DropWaitingInput();
  int OpenStandardInput();
  void Close();

  Kernel& kernel_;
  int fd_ = -1;
  int handedFlags_ = -1;  // the file status flags to put back on a terminal used as it was handed over
  std::optional<FileIdentity> identity_;
  SavedTerminalMode found_;
  TerminalTraits traits_;
  std::optional<ConsoleRenderer> renderer_;
  OutputQueue output_;
  Text frame_;  // the renderer's next frame, before it joins the queue
  bool hungUp_ = false;
};

}  // namespace vorn
