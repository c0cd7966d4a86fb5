// A notice on standard error is one line with the door's name once: the
// line names the door, on a file, a pipe or a socket alike, except where
// the host that reads it (Synchronet's log) names the door on each line
// itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/SysopNotices.h"

namespace vorn {
namespace {

// Standard error is `writer` while the notice is written; what `reader`
// then holds is returned.
std::string NoticeOn(int writer, int reader, bool hostNamesTheDoor) {
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(writer, STDERR_FILENO);
  WriteNoticeToStandardError(RealKernel(), "the call log is not written (/dev/full is writable by others)",
                             hostNamesTheDoor);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(writer);
  std::string read(4096, '\0');
  ::lseek(reader, 0, SEEK_SET);  // a file is read from its start; a pipe or socket has no offset
  const ssize_t count = ::read(reader, read.data(), read.size());
  ::close(reader);
  read.resize(count > 0 ? static_cast<size_t>(count) : 0);
  return read;
}

struct NoticeCase {
  const char* name;
  std::function<std::pair<int, int>()> open;  // writer, reader
};

TEST(SysopNotices, StandardErrorNamesTheDoorOnce) {
  const NoticeCase cases[] = {
      {"a file",
       [] {
         char path[] = "/tmp/vorn-notice-XXXXXX";
         const int fd = ::mkstemp(path);
         ::unlink(path);
         return std::pair{::dup(fd), fd};
       }},
      {"a pipe",
       [] {
         int ends[2];
         ::pipe(ends);
         return std::pair{ends[1], ends[0]};
       }},
      {"a socket",
       [] {
         int ends[2];
         ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
         return std::pair{ends[1], ends[0]};
       }},
  };
  const std::string notice = "the call log is not written (/dev/full is writable by others)\n";
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [writer, reader] = c.open();
    EXPECT_EQ(NoticeOn(writer, reader, false), "vornsign: " + notice);
    const auto [hostsWriter, hostsReader] = c.open();
    EXPECT_EQ(NoticeOn(hostsWriter, hostsReader, true), notice) << "the host names the door";
  }
}

}  // namespace
}  // namespace vorn
