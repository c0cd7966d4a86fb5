// Child processes for the end-to-end tests: the door, tmux and their
// helpers, started with an exact environment and descriptors, waited for
// with a bound, and killed when a test leaves them behind.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn::e2e {

using Milliseconds = std::chrono::milliseconds;

// Calls step() until done() holds or the time is up; true when done() held.
bool PollUntil(Milliseconds timeout, const std::function<bool()>& done, const std::function<void()>& step);

struct ChildLaunch {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=VALUE over ours, less every VORN_ variable
  std::string directory;                 // working directory; empty keeps ours
  int input = -1;                        // descriptors for 0, 1, 2; -1 gives /dev/null
  int output = -1;
  int errors = -1;
  bool inputIsControllingTerminal = false;  // a new session whose terminal is `input`
  int handed = -1;    // a descriptor the child inherits as number `handedAs`, as a BBS hands a line over
  int handedAs = -1;
};

// A started child; killed (SIGKILL) and reaped when dropped still running.
class ChildProcess {
 public:
  explicit ChildProcess(const ChildLaunch& launch);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t Pid() const { return pid_; }
  bool Running();                          // reaps an ended child without waiting
  std::optional<int> ExitStatus() const;   // the exit code; none while running or when killed by a signal
  std::optional<int> TermSignal() const;
  const rusage& Usage() const { return usage_; }  // valid once ended
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  std::optional<int> waitStatus_;
  rusage usage_{};
};

// A process that is not our child (the door inside tmux), watched and
// signalled through a pidfd, so that a reused process id is never taken for it.
class ProcessWatch {
 public:
  explicit ProcessWatch(pid_t pid);
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  ~ProcessWatch();

  bool Ended() const;  // it has terminated, whether or not its parent has reaped it yet
  void Signal(int signal) const;

 private:
  int pidfd_;
};

// The process is asleep in the kernel (state S), as in a poll or a timed pause.
bool ProcessSleeps(pid_t pid);

// What a running process has used so far: how often it went to sleep of its
// own accord (each sleep ends in a wake-up) and its time on a CPU.
struct ProcessUse {
  int64_t sleeps = 0;
  int64_t cpuNanoseconds = 0;

  ProcessUse& operator+=(const ProcessUse& other);
  ProcessUse operator-(const ProcessUse& earlier) const;
};
ProcessUse UseOf(pid_t pid);  // from /proc; zero for a process that is gone

struct CommandResult {
  int status = -1;
  std::string output;  // standard output
};

// `text` as one word of a shell command line, in single quotes.
std::string ShellQuoted(const std::string& text);

// Runs a short command to its end (tmux, stty and the like).
CommandResult RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

}  // namespace vorn::e2e
