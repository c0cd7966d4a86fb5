#include "platform/kernel/KernelFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include "platform/kernel/LinuxKernel.h"

namespace vorn {
namespace {

struct StreamOnKernel {
  Kernel* kernel;
  int fd;
};

ssize_t ReadStream(void* cookie, char* buffer, size_t size) {
  const auto* stream = static_cast<StreamOnKernel*>(cookie);
  ssize_t count;
  while ((count = stream->kernel->Read(stream->fd, buffer, size)) < 0 && errno == EINTR) {
  }
  return count;
}

int CloseStream(void* cookie) {
  const auto* stream = static_cast<StreamOnKernel*>(cookie);
  const int closed = stream->kernel->Close(stream->fd);
  delete stream;
  return closed;
}

}  // namespace

std::optional<std::string> ReadSmallFile(Kernel& kernel, const char* path, size_t most) {
  const int fd = kernel.Open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(most, '\0');
  size_t got = 0;
  while (got < most) {
    const ssize_t count = kernel.Read(fd, bytes.data() + got, most - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<size_t>(count);
  }
  kernel.Close(fd);
  bytes.resize(got);
  return bytes;
}

// The real kernel's descriptor is a stream of the C library's own; any
// other kernel's is read through it.
std::FILE* ReadingStreamOn(Kernel& kernel, int fd) {
  std::FILE* file = nullptr;
  if (&kernel == &RealKernel()) {
    file = ::fdopen(fd, "rb");
  } else {
    file = ::fopencookie(new StreamOnKernel{&kernel, fd}, "rb", {ReadStream, nullptr, nullptr, CloseStream});
  }
  if (file == nullptr) kernel.Close(fd);
  return file;
}

}  // namespace vorn
