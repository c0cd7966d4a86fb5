/*
 * Moves an open descriptor across a Unix socket as SCM_RIGHTS control data beside ordinary bytes.
 * The receiver gets its own descriptor and must close it; TakeAsTerminal does that and hands back
 * a separate one in its place.
 */
#include "platform/posix/attach/PassedTerminal.h"

#include <fcntl.h>
#include <errno.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/posix/TerminalModes.h"

namespace vorn {
namespace {

constexpr size_t kMostDescriptors = 4;  // room for a few, so that extra ones are seen and closed

}  // namespace

bool SendWithDescriptor(Kernel& kernel, int socket, TextView bytes, int descriptor) {
  iovec data{const_cast<char*>(bytes.data()), bytes.size()};
  // The buffer is accessed as a cmsghdr, so plain char alignment would not do.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
  ssize_t sent;
  do {
    sent = kernel.SendMsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // A short send counts as failure, though the descriptor may already have gone with the bytes
  // that were taken.
  return sent == static_cast<ssize_t>(bytes.size());
}

ssize_t ReceiveWithDescriptor(Kernel& kernel, int socket, char* bytes, size_t size, int& descriptor) {
  descriptor = -1;
  iovec data{bytes, size};
  alignas(cmsghdr) char control[CMSG_SPACE(kMostDescriptors * sizeof(int))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t count = kernel.RecvMsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  // On failure the control buffer was not filled in, so it must not be walked; descriptor stays
  // -1.
  if (count < 0) return count;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The length includes the header: with a 16-byte header and 4-byte ints, a cmsg_len of 24
    // means two descriptors.
    const size_t passedCount = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < passedCount; ++i) {
      int passed;
      std::memcpy(&passed, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      if (descriptor < 0) {
        descriptor = passed;
      } else {
        kernel.Close(passed);
      }
    }
  }
  return count;
}

int TakeAsTerminal(Kernel& kernel, int passed) {
  // Reopened before the close below, since the reopening works from the passed descriptor.
  const int terminal = kernel.Isatty(passed) ? ReopenPrivately(kernel, passed, O_WRONLY) : -1;
  kernel.Close(passed);
  return terminal;
}

}  // namespace vorn
