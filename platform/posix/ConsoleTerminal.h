// The sysop's terminal: raw mode and the full-screen mode for the call, the
// renderer's frames written without ever blocking the door (what the terminal
// cannot take yet waits, and frames are skipped until it has), the bytes it
// sends handed to the key parser, and a hang-up that leaves the door headless.
#pragma once

#include <optional>
#include <string>

#include "platform/Text.h"
#include "platform/VideoBuffer.h"
#include "platform/posix/ConsoleRenderer.h"
#include "platform/posix/LocalKeyParser.h"
#include "platform/posix/TerminalInfo.h"
#include "platform/posix/TerminalModes.h"

namespace vorn {

class ConsoleTerminal {
 public:
  ConsoleTerminal() = default;
  ~ConsoleTerminal() { Restore(); }
  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  // The terminal at path, or the one on standard input when path is empty.
  // False (and headless) when it is no terminal.
  bool Open(const std::string& path);
  bool Active() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }
  std::optional<FileIdentity> Identity() const { return identity_; }
  bool IsControllingTerminal() const;

  void Render(const VideoBuffer& video, int cursorRow, int cursorColumn);
  bool HasUnwrittenOutput() const { return !unwritten_.empty(); }
  void ReadKeys(LocalKeyParser& keys);
  bool ProbeHangUp();  // true (and headless) when the terminal hung up

  // Around the sysop's shell: the terminal as found, then raw again with a
  // full redraw at the next frame.
  void Suspend();
  void Resume();
  // The terminal as found, the descriptor closed; later calls do nothing.
  void Restore();

 private:
  void EnterCallMode();
  void LeaveCallMode();
  void WriteSome();
  void WriteAllWithin(int64_t micros);
  void UpdateVisibleArea();
  void GoHeadless();

  int fd_ = -1;
  std::string path_;
  std::optional<FileIdentity> identity_;
  SavedTerminalMode found_;
  TerminalTraits traits_;
  std::optional<ConsoleRenderer> renderer_;
  Text unwritten_;
};

}  // namespace vorn
