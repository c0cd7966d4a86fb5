// The Unix socket an attached console connects to, made safe before it is
// used: no component of its path may be one another user can change
// (PathSafety.h), its own folder is writable by nobody else (a missing
// folder is made, owner-only), nothing but a stale socket may stand in its
// place (a symlink or a socket a live door answers on is refused; one whose
// door is gone is replaced), and the socket itself is owner-only. The path
// is walked by descriptor, and the folders are made, a stale socket tried
// and removed and the socket bound through the descriptors the walk
// checked. It is removed at the end, and by the emergency path of
// PosixSignals should the process end without the machine.
#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <optional>
#include <string>

#include "platform/PathWalk.h"
#include "platform/Text.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

inline constexpr TextView kNodeSocketPrefix = "node";
inline constexpr size_t kLongestNodeNumber = 9;  // digits; a counter such as systemd's connection number fits

// "node<N>" for the drop file's node (node0 when it names no number).
std::string NodeSocketName(TextView node);

// Where VORN_CONSOLE=listen:<setting> puts a call's socket: a setting that
// ends in '/' or names an existing folder gives <folder>/node<N>, one socket
// per node; any other setting is the socket's own path.
std::string ConsoleSocketPath(Kernel& kernel, const std::string& setting, TextView node);

// The address of the Unix socket at path; none for an empty path or one too
// long for a socket address.
std::optional<sockaddr_un> UnixSocketAddress(const std::string& path);

class ConsoleSocket {
 public:
  explicit ConsoleSocket(Kernel& kernel) : kernel_(kernel) {}
  ~ConsoleSocket() { Close(); }
  ConsoleSocket(const ConsoleSocket&) = delete;
  ConsoleSocket& operator=(const ConsoleSocket&) = delete;

  // Listens at path; on refusal, false and why in `refusal`.
  bool Open(const std::string& path, std::string& refusal);
  bool Open() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // A connection that waits, non-blocking, or -1. Only the door's own user
  // and root are let in; others are closed at once.
  int Accept();
  // Stops listening and removes the socket, if it is still the one made here.
  void Close();

 private:
  Kernel& kernel_;
  int fd_ = -1;
  std::string path_;
  WalkedPlace place_;  // the checked folder the socket was bound in
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace vorn
