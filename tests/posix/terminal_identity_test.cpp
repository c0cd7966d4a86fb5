// A terminal is the same terminal under every name that leads to it: its
// device path, a link to it, /dev/stdin and /proc/self/fd/N, and /dev/tty
// while it is the controlling terminal. Another terminal is not, whatever
// the names say.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/TerminalModes.h"
#include "tests/posix/ChildProcess.h"
#include "tests/posix/PtyPair.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

enum class Against { kControllingTerminal, kOtherTerminal };

struct IdentityCase {
  const char* name;
  std::string path;  // opened as a console is
  Against against;
  bool same;
};

// The child's controlling terminal is `own` (as standard input); `other` is
// a second PTY it holds open. One '1' or '0' per case, whether SameFile
// holds, then whether /dev/tty stands for the device of `own` and is known
// as the controlling terminal, and whether `other` is not.
std::string IdentitiesInAChild(const testing::PtyPair& own, const testing::PtyPair& other,
                               const std::vector<IdentityCase>& cases) {
  int report[2];
  if (::pipe(report) != 0) return {};
  testing::ChildProcess child([&] {
    ::setsid();
    ::ioctl(own.NearFd(), TIOCSCTTY, 0);
    ::dup2(own.NearFd(), STDIN_FILENO);
    const auto opened = [](const std::string& path) {
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      auto identity = IdentityOf(RealKernel(), fd);
      ::close(fd);
      return identity;
    };
    std::string results;
    for (const IdentityCase& c : cases) {
      const int against = c.against == Against::kControllingTerminal ? STDIN_FILENO : other.NearFd();
      results += SameFile(opened(c.path), IdentityOf(RealKernel(), against)) ? '1' : '0';
    }
    struct stat device {};
    ::fstat(own.NearFd(), &device);
    const auto tty = opened("/dev/tty");
    results += tty && tty->representedDevice == device.st_rdev ? '1' : '0';
    results +=
        tty && tty->controllingTerminal && !IdentityOf(RealKernel(), other.NearFd())->controllingTerminal ? '1' : '0';
    return ::write(report[1], results.data(), results.size()) == static_cast<ssize_t>(results.size()) ? 0 : 1;
  });
  ::close(report[1]);
  child.Wait();
  std::string results(cases.size() + 2, '?');
  const ssize_t count = ::read(report[0], results.data(), results.size());
  ::close(report[0]);
  return count == static_cast<ssize_t>(results.size()) ? results : std::string();
}

TEST(TerminalIdentity, EveryNameOfATerminalIsThatTerminalAndNoOther) {
  testing::PtyPair own, other;
  const std::string link = fs::temp_directory_path() / ("vorn-console-link-" + std::to_string(::getpid()));
  fs::remove(link);
  fs::create_symlink(own.NearPath(), link);
  const std::vector<IdentityCase> cases = {
      {"/dev/tty", "/dev/tty", Against::kControllingTerminal, true},
      {"/dev/stdin", "/dev/stdin", Against::kControllingTerminal, true},
      {"/proc/self/fd/0", "/proc/self/fd/0", Against::kControllingTerminal, true},
      {"a link to the PTY", link, Against::kControllingTerminal, true},
      {"the PTY's own path", own.NearPath(), Against::kControllingTerminal, true},
      {"the other PTY's path", other.NearPath(), Against::kOtherTerminal, true},
      {"/dev/tty against the other PTY", "/dev/tty", Against::kOtherTerminal, false},
      {"/dev/stdin against the other PTY", "/dev/stdin", Against::kOtherTerminal, false},
      {"the other PTY against the controlling one", other.NearPath(), Against::kControllingTerminal, false},
      {"/dev/null", "/dev/null", Against::kControllingTerminal, false},
  };
  const std::string results = IdentitiesInAChild(own, other, cases);
  fs::remove(link);
  ASSERT_EQ(results.size(), cases.size() + 2) << "the child reported nothing";
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(results[i] == '1', cases[i].same) << cases[i].name;
  }
  EXPECT_EQ(results[cases.size()], '1') << "/dev/tty does not stand for the controlling terminal's device";
  EXPECT_EQ(results[cases.size() + 1], '1') << "the controlling terminal is not told from another by its session";
}

// The rules SameFile holds to, each alone: the same inode, the same device
// stood for, or both the controlling terminal (known by its session even
// where the device it stands for could not be told).
TEST(TerminalIdentity, SameFileHoldsForTheSameInodeDeviceOrControllingTerminal) {
  struct Case {
    const char* name;
    FileIdentity a, b;
    bool same;
  };
  const Case cases[] = {
      {"one inode", {1, 10, 0, false}, {1, 10, 0, false}, true},
      {"another inode", {1, 10, 0, false}, {1, 11, 0, false}, false},
      {"one device stood for", {1, 10, 7, false}, {2, 20, 7, false}, true},
      {"two devices", {1, 10, 7, false}, {2, 20, 8, false}, false},
      {"both the controlling terminal", {1, 10, 0, true}, {2, 20, 8, true}, true},
      {"one of them the controlling terminal", {1, 10, 0, true}, {2, 20, 8, false}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.name;
    EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.name;
  }
  EXPECT_FALSE(SameFile(std::nullopt, cases[0].a));
}

}  // namespace
}  // namespace vorn
