/*
 * Prepares terminal descriptors for raw use and compares what descriptors refer to. A caller saves
 * the found mode first, derives the raw one from it with MakeRaw, and calls Restore at the end;
 * Save and Restore also keep the emergency list in step.
 */
#include "platform/posix/TerminalModes.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/posix/PosixSignals.h"

namespace vorn {

int ReopenPrivately(int fd, int accessMode) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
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

bool SavedTerminalMode::Save(int fd) {
  if (::tcgetattr(fd, &found_) != 0) return false;
  fd_ = fd;
  RememberTerminalForEmergency(fd, found_);
  return true;
}

void SavedTerminalMode::Restore() {
  if (fd_ < 0) return;
  ::tcsetattr(fd_, TCSANOW, &found_);  // never waits on a stalled line
  ForgetTerminalForEmergency(fd_);
  fd_ = -1;
}

std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  // Stays 0 for anything but a character device, which SameFile takes as no device to compare.
  return FileIdentity{info.st_dev, info.st_ino, S_ISCHR(info.st_mode) ? info.st_rdev : 0};
}

bool SameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
  if (!a || !b) return false;
  // Two device nodes with different inodes can stand for one terminal, so the device number
  // decides before the inode does.
  if (a->representedDevice != 0 && a->representedDevice == b->representedDevice) return true;
  return a->device == b->device && a->inode == b->inode;
}

}  // namespace vorn
