// Descriptor and terminal helpers shared by the caller's line and the console:
// a private non-blocking descriptor for an inherited one, raw 8-bit mode with
// the found mode kept for restoring, and telling whether two descriptors are
// the same file: a terminal is known by its device and by its session, never
// by the name it was opened under.
#pragma once

#include <sys/stat.h>
#include <termios.h>

#include <functional>
#include <optional>

#include "platform/kernel/Kernel.h"

namespace vorn {

// A new open file description for the file behind fd, non-blocking and not
// shared with the process that handed fd over (their O_NONBLOCK stays as it
// was). -1 when it cannot be reopened (sockets cannot).
int ReopenPrivately(Kernel& kernel, int fd, int accessMode);

// Raw mode: no echo, no line editing, no signals from keys, no translation of
// input or output bytes, reads return what is there. keepLineSettings leaves
// character size and parity as found; otherwise 8 bits, no parity.
void MakeRaw(termios& mode, bool keepLineSettings);

// A terminal's mode as found; Restore puts it back, once.
class SavedTerminalMode {
 public:
  bool Save(Kernel& kernel, int fd);  // false when fd is no terminal
  void Restore();
  bool Saved() const { return fd_ >= 0; }
  const termios& Found() const { return found_; }

 private:
  Kernel* kernel_ = nullptr;
  int fd_ = -1;
  termios found_{};
};

struct FileIdentity {
  dev_t device;
  ino_t inode;
  dev_t representedDevice;   // the terminal a device file stands for; /dev/tty stands for the controlling one
  bool controllingTerminal;  // the terminal whose session is this process's own
};

std::optional<FileIdentity> IdentityOf(Kernel& kernel, int fd);
// The same file, or the same terminal however each was reached.
bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b);

// Whether a terminal opened for the sysop is the caller's own.
using CallersTerminalTest = std::function<bool(const std::optional<FileIdentity>&)>;

}  // namespace vorn
