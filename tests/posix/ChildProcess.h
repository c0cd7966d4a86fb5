// Runs a piece of a test in a forked child, for what must not touch the test
// process itself: its standard descriptors, its signals, its end. The child's
// exit status is its verdict; a child that has not ended within the guard
// time is killed so that the test fails instead of hanging.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vorn::testing {

class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ == 0) ::_exit(body());
  }
  ~ChildProcess() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }

  // The wait status once the child ended (killed after guardMillis).
  int Wait(int guardMillis = 20000) {
    int status = 0;
    for (int waited = 0; waited < guardMillis; waited += 10) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

}  // namespace vorn::testing
