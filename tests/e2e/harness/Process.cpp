/*
 * Everything here rests on fork, wait and /proc. A launch prepares its argument and environment
 * arrays before the fork, so that the child only has to rearrange descriptors and exec. Afterwards
 * Running() reaps the child and records the wait status, so ExitStatus, TermSignal and Usage have
 * nothing to report until it has returned false once. Processes that are not children are watched
 * through a pidfd or read from /proc. RunCommand joins these pieces for commands whose whole
 * output is wanted.
 */
#include "tests/e2e/harness/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vorn::e2e {
namespace {

// Copies our variables first and appends `extra` last. A name that `extra` also sets is left out
// of the copy, so the child does not see two values: with HOME=/a here and HOME=/b in `extra`,
// only HOME=/b is passed on.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    // The door's settings, and the terminal kind a host would name, are the
    // test's to give: a TERM from the shell that runs the tests would make a
    // caller's PTY an xterm's.
    if (name.rfind("VORN_", 0) == 0 || name == "TERM") continue;
    bool overridden = false;
    for (const std::string& e : extra) overridden = overridden || e.substr(0, e.find('=')) == name;
    if (!overridden) result.push_back(variable);
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The pointers borrow the strings' storage, so `strings` must outlive them and stay unchanged. The
// closing null is how execve finds the end of the list.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeChild(const ChildLaunch& launch, char** argv, char** envp) {
  // Only a session leader without a controlling terminal can take one, hence setsid before the
  // ioctl.
  if (launch.inputIsControllingTerminal) {
    ::setsid();
    ::ioctl(launch.input, TIOCSCTTY, 0);
  }
  const int devNull = ::open("/dev/null", O_RDWR);
  const int fds[3] = {launch.input, launch.output, launch.errors};
  int copies[3];
  // Every source is first copied to 10 or above, so that filling 0, 1 and 2 cannot overwrite one
  // still needed. With input 1 and output 0, a direct dup2 onto 0 would leave the second dup2
  // copying the input again.
  for (int i = 0; i < 3; ++i) copies[i] = ::fcntl(fds[i] < 0 ? devNull : fds[i], F_DUPFD, 10);
  const int handedCopy = launch.handed < 0 ? -1 : ::fcntl(launch.handed, F_DUPFD, 10);
  for (int i = 0; i < 3; ++i) ::dup2(copies[i], i);
  if (handedCopy >= 0) ::dup2(handedCopy, launch.handedAs);  // the copy dup2 makes is not close-on-exec
  // This also closes the copies made above. `handedAs` stays open only when a descriptor was
  // really handed over.
  for (int fd = 3; fd < 1024; ++fd) {
    if (handedCopy < 0 || fd != launch.handedAs) ::close(fd);
  }
  // An ignored signal stays ignored across exec, so the default is restored for the new program.
  signal(SIGPIPE, SIG_DFL);
  // The directory changes before the exec, so a relative argv[0] is resolved in the new one. The
  // parent sees a failed chdir as exit code 126 and a failed exec as 127.
  if (!launch.directory.empty() && ::chdir(launch.directory.c_str()) != 0) ::_exit(126);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

// The condition is tested before the clock, so a zero timeout still checks once and a last step
// that succeeds counts. The loop does not pause by itself: `step` has to sleep or wait, or it
// spins.
bool PollUntil(Milliseconds timeout, const std::function<bool()>& done, const std::function<void()>& step) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    step();
  }
}

ChildProcess::ChildProcess(const ChildLaunch& launch) {
  std::vector<std::string> args = launch.argv;
  std::vector<std::string> env = ChildEnvironment(launch.environment);
  std::vector<char*> argv = PointersTo(args);
  std::vector<char*> envp = PointersTo(env);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) BecomeChild(launch, argv.data(), envp.data());
}

// Running() reaps a child that has already ended, so the kill reaches only one not yet waited for.
// SIGKILL cannot be caught, so the blocking wait that follows comes to an end.
ChildProcess::~ChildProcess() {
  if (!Running()) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

// Once a status is stored there is no further wait, because the kernel may by then have given the
// id to another process. Until wait4 returns our pid, the child counts as running.
bool ChildProcess::Running() {
  if (waitStatus_) return false;
  int status = 0;
  if (::wait4(pid_, &status, WNOHANG, &usage_) != pid_) return true;
  waitStatus_ = status;
  return false;
}

std::optional<int> ChildProcess::ExitStatus() const {
  if (!waitStatus_ || !WIFEXITED(*waitStatus_)) return std::nullopt;
  return WEXITSTATUS(*waitStatus_);
}

std::optional<int> ChildProcess::TermSignal() const {
  if (!waitStatus_ || !WIFSIGNALED(*waitStatus_)) return std::nullopt;
  return WTERMSIG(*waitStatus_);
}

// A child that ends between the check and the kill is still unreaped, so its id cannot have been
// reused.
void ChildProcess::Signal(int signal) {
  if (Running()) ::kill(pid_, signal);
}

// Through syscall(): glibc 2.36 declares its pidfd wrappers without C linkage.
ProcessWatch::ProcessWatch(pid_t pid) : pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {
  if (pidfd_ < 0) throw std::runtime_error("pidfd_open of " + std::to_string(pid) + ": " + std::strerror(errno));
}

ProcessWatch::~ProcessWatch() { ::close(pidfd_); }

// A pidfd turns readable once the process has terminated.
bool ProcessWatch::Ended() const {
  pollfd watch{pidfd_, POLLIN, 0};
  return ::poll(&watch, 1, 0) > 0;
}

void ProcessWatch::Signal(int signal) const {
  if (!Ended()) ::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0);
}

bool ProcessSleeps(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // In "1234 (tmux: server) S 1" the last parenthesis is followed by a blank and then the state
  // letter, hence the offset of 2. A missing process gives an empty line and so false.
  const size_t nameEnd = stat.rfind(')');  // the command name may hold blanks and parentheses
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] == 'S';
}

ProcessUse& ProcessUse::operator+=(const ProcessUse& other) {
  sleeps += other.sleeps;
  cpuNanoseconds += other.cpuNanoseconds;
  return *this;
}

ProcessUse ProcessUse::operator-(const ProcessUse& earlier) const {
  return {sleeps - earlier.sleeps, cpuNanoseconds - earlier.cpuNanoseconds};
}

ProcessUse UseOf(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  ProcessUse use;
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);) {
    // Matching at position 0 keeps the nonvoluntary_ctxt_switches line out.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) use.sleeps = std::stoll(line.substr(line.find(':') + 1));
  }
  std::ifstream(proc + "/schedstat") >> use.cpuNanoseconds;
  return use;
}

// A quote cannot be escaped inside single quotes, so each one closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  ChildLaunch launch{argv, environment, {}, -1, pipeFds[1], -1, false};
  // execve does not search PATH, so a bare name is taken from /usr/bin.
  if (launch.argv[0].find('/') == std::string::npos) launch.argv[0] = "/usr/bin/" + launch.argv[0];
  CommandResult result;
  {
    // Our write end is closed right after the start; while it stayed open, the read loop would
    // never see the end of the output.
    ChildProcess child(launch);
    ::close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
    ::close(pipeFds[0]);
    // The output can end shortly before the child can be reaped. One still running after ten
    // seconds gives status -1 and is killed when `child` goes out of scope.
    PollUntil(Milliseconds(10000), [&] { return !child.Running(); },
              [] { std::this_thread::sleep_for(Milliseconds(1)); });
    result.status = child.ExitStatus().value_or(-1);
  }
  return result;
}

}  // namespace vorn::e2e
