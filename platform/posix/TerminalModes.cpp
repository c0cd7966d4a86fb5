#include "platform/posix/TerminalModes.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/kernel/KernelFiles.h"

#include "platform/posix/PosixSignals.h"

namespace vorn {
namespace {

const dev_t kControllingTerminalAlias = makedev(5, 0);  // /dev/tty

// The device of this process's controlling terminal, from field 7 of
// /proc/self/stat (after the command's name, which may hold anything but
// ends at the last ')'); 0 when there is none or it cannot be read.
dev_t ControllingTerminalDevice(Kernel& kernel) {
  constexpr size_t kStatLine = 1024;  // far past field 7, whatever the command's name
  const std::string line = ReadSmallFile(kernel, "/proc/self/stat", kStatLine).value_or("");
  const size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  unsigned int encoded = 0;  // the kernel's encoding: minor's low byte, major, then minor's high bits
  if (std::sscanf(line.c_str() + nameEnd + 1, " %*c %*d %*d %*d %u", &encoded) != 1 || encoded == 0) return 0;
  return makedev((encoded >> 8) & 0xfff, (encoded & 0xff) | ((encoded >> 12) & 0xfff00));
}

// A terminal tells its session only to a process it is the controlling terminal of.
bool IsControllingTerminal(Kernel& kernel, int fd) {
  const pid_t session = kernel.TcGetSid(fd);
  return session >= 0 && session == kernel.GetSid(0);
}

}  // namespace

int ReopenPrivately(Kernel& kernel, int fd, int accessMode) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return kernel.Open(path.c_str(), accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

void MakeRaw(termios& mode, bool keepLineSettings) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  if (!keepLineSettings) {
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    mode.c_cflag |= CS8;
  }
  mode.c_cflag |= CREAD;
  // A blocking read waits for one byte and then returns without a timer.
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

bool SavedTerminalMode::Save(Kernel& kernel, int fd) {
  if (kernel.TcGetAttr(fd, &found_) != 0) return false;
  kernel_ = &kernel;
  fd_ = fd;
  RememberTerminalForEmergency(kernel, fd, found_);
  return true;
}

void SavedTerminalMode::Restore() {
  if (fd_ < 0) return;
  kernel_->TcSetAttr(fd_, TCSANOW, &found_);  // never waits on a stalled line
  ForgetTerminalForEmergency(*kernel_, fd_);
  fd_ = -1;
}

std::optional<FileIdentity> IdentityOf(Kernel& kernel, int fd) {
  struct stat info {};
  if (kernel.Fstat(fd, &info) != 0) return std::nullopt;
  dev_t represented = S_ISCHR(info.st_mode) ? info.st_rdev : 0;
  if (represented == kControllingTerminalAlias) represented = ControllingTerminalDevice(kernel);
  return FileIdentity{info.st_dev, info.st_ino, represented, IsControllingTerminal(kernel, fd)};
}

bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
  if (!a || !b) return false;
  if (a->controllingTerminal && b->controllingTerminal) return true;
  if (a->representedDevice != 0 && a->representedDevice == b->representedDevice) return true;
  return a->device == b->device && a->inode == b->inode;
}

}  // namespace vorn
