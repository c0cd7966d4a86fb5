// The shell relay against a sysop's side that takes no output at all: the
// shell is held up, the relay is not. Each case runs in a child process,
// since the end signals it raises stay noted for the rest of a process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/shell/ShellRelay.h"
#include "tests/posix/ChildProcess.h"

namespace vorn {
namespace {

constexpr size_t kHeldLimit = 64 * 1024;
const std::function<bool()> kEveryHangUpEndsTheShell = [] { return true; };

// The sysop's keys wait in a pipe; output is kept and never taken, so once
// enough has come the endpoint is backlogged for good, and the case's action
// runs (a signal, a hang-up).
class StalledSysop : public SysopEndpoint {
 public:
  StalledSysop(const std::string& keys, std::function<void(StalledSysop&)> action) : action_(std::move(action)) {
    if (::pipe2(keys_, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
    [[maybe_unused]] const ssize_t written = ::write(keys_[1], keys.data(), keys.size());
  }
  ~StalledSysop() override {
    ::close(keys_[0]);
    ::close(keys_[1]);
  }

  int Descriptor() const override { return keys_[0]; }  // a pipe's reading end is never ready for output
  bool WantsToWrite() const override { return !held_.empty(); }
  bool Backlogged() const override { return held_.size() >= kHeldLimit; }
  void ReadInput(Text& bytes) override {
    char chunk[256];
    for (ssize_t count; (count = ::read(keys_[0], chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(count));
  }
  void WriteOutput(TextView bytes) override {
    held_ += bytes;
    if (action_ && Backlogged()) std::exchange(action_, nullptr)(*this);
  }
  void FlushOutput() override {}
  void DrainOutputWithin(int64_t) override {}
  ShellWindow WindowSize() const override { return {}; }
  std::optional<ShellWindow> TakeResize() override { return std::nullopt; }
  bool HungUp() const override { return hungUp_; }

  void HangUp() { hungUp_ = true; }
  const Text& Held() const { return held_; }

 private:
  int keys_[2];
  std::function<void(StalledSysop&)> action_;
  Text held_;
  bool hungUp_ = false;
};

// The shell's process id, as it printed it after "pid=" (the terminal's echo
// of the command shows "pid=$$").
std::string ShellPid(const Text& output) {
  for (size_t at = output.find("pid="); at != Text::npos; at = output.find("pid=", at + 1)) {
    const size_t end = output.find_first_not_of("0123456789", at + 4);
    if (end > at + 4) return output.substr(at + 4, end - at - 4);
  }
  return {};
}

bool ProcessGone(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  return !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
}

struct RelayCase {
  const char* name;
  std::function<void(StalledSysop&)> action;
  ShellEnd end;
};

void PrintTo(const RelayCase& c, std::ostream* out) { *out << c.name; }

const RelayCase kRelayCases[] = {
    {"EndRequestedWhileBacklogged", [](StalledSysop&) { ::raise(SIGTERM); }, ShellEnd::kEndRequested},
    {"HangUpSignalWhileBacklogged", [](StalledSysop&) { ::raise(SIGHUP); }, ShellEnd::kHangUpSignal},
    {"SysopGoneWhileBacklogged", [](StalledSysop& sysop) { sysop.HangUp(); }, ShellEnd::kSysopGone},
};

class ShellRelayTest : public ::testing::TestWithParam<RelayCase> {};

// The shell floods the sysop with `yes` far beyond what the endpoint holds.
TEST_P(ShellRelayTest, AnEndIsAnsweredWhileTheSysopTakesNothingAndTheShellIsGone) {
  testing::ChildProcess door([] {
    InstallSignalHandlers(RealKernel());
    const RelayCase& c = GetParam();
    StalledSysop sysop("echo pid=$$; yes\n", c.action);
    std::string whyNotStarted;
    const ShellEnd end = RunRelayedShell(RealKernel(), "/bin/sh", sysop, kEveryHangUpEndsTheShell, whyNotStarted);
    const std::string pid = ShellPid(sysop.Held());
    if (end != c.end) return 1;
    if (pid.empty() || !ProcessGone(pid)) return 2;
    return 0;
  });
  const int status = door.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another end, 2: the shell is still there";
}

INSTANTIATE_TEST_SUITE_P(Ends, ShellRelayTest, ::testing::ValuesIn(kRelayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellRelay, AShellThatExitsEndsTheRelayWithItsOutputPassedOn) {
  testing::ChildProcess door([] {
    InstallSignalHandlers(RealKernel());
    StalledSysop sysop("echo last-words; exit 3\n", nullptr);
    std::string whyNotStarted;
    if (RunRelayedShell(RealKernel(), "/bin/sh", sysop, kEveryHangUpEndsTheShell, whyNotStarted) != ShellEnd::kExited)
      return 1;
    return sysop.Held().find("last-words\r\n") != Text::npos ? 0 : 2;
  });
  const int status = door.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another end, 2: the last output did not come";
}

// A shell that cannot be run is no shell that exited: the relay says why,
// and nothing of it is left.
TEST(ShellRelay, AShellThatCannotBeRunSaysWhy) {
  struct Case {
    const char* shell;
    const char* why;
  };
  for (const Case c : {Case{"/nonexistent/sh", "The shell /nonexistent/sh cannot be run: No such file or directory"},
                       Case{"/etc/passwd", "The shell /etc/passwd cannot be run: Permission denied"}}) {
    SCOPED_TRACE(c.shell);
    StalledSysop sysop("", nullptr);
    std::string whyNotStarted;
    EXPECT_EQ(RunRelayedShell(RealKernel(), c.shell, sysop, kEveryHangUpEndsTheShell, whyNotStarted),
              ShellEnd::kNotStarted);
    EXPECT_EQ(whyNotStarted, c.why);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child left behind";
  }
}

}  // namespace
}  // namespace vorn
