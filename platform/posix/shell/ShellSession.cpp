#include "platform/posix/shell/ShellSession.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/PosixSignals.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr int kExecFailed = 127;
constexpr int64_t kHangUpGraceMicros = 900'000;  // the shell's time to leave after SIGHUP
constexpr size_t kPtyNameSize = 64;

winsize AsWinsize(ShellWindow window) { return {window.rows, window.columns, 0, 0}; }

// The session a process belongs to, from /proc/<pid>/stat (the fields after
// the command name, which may itself hold blanks and parentheses).
pid_t SessionOf(const char* pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return -1;
  char line[512];
  const size_t length = std::fread(line, 1, sizeof line - 1, file);
  std::fclose(file);
  line[length] = '\0';
  const char* fields = std::strrchr(line, ')');
  char state = 0;
  int parent = 0, group = 0, session = -1;
  if (fields == nullptr || std::sscanf(fields + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) return -1;
  return session;
}

// Every process still in the shell's session, background jobs included.
void SignalSession(pid_t session, int signal) {
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) {
    ::kill(-session, signal);
    return;
  }
  while (const dirent* entry = ::readdir(processes)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid > 0 && *end == '\0' && SessionOf(entry->d_name) == session) ::kill(static_cast<pid_t>(pid), signal);
  }
  ::closedir(processes);
}

// In the child's failure: errno to the parent through `report`, then out.
[[noreturn]] void ReportAndExit(int report) {
  const int error = errno;
  [[maybe_unused]] const ssize_t sent = ::write(report, &error, sizeof error);
  ::_exit(kExecFailed);
}

// In the child: a new session with the PTY's slave as its controlling
// terminal and standard descriptors, default signals, nothing else open but
// `report`, which closes on exec and so tells the parent the shell runs.
[[noreturn]] void ExecShell(const std::string& shell, const char* slavePath, int report) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ResetSignalsForChild();
  ::setsid();
  const int slave = ::open(slavePath, O_RDWR);
  if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) ReportAndExit(report);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
  if (report <= 2 || ::dup2(report, 3) != 3 || ::fcntl(3, F_SETFD, FD_CLOEXEC) != 0) ReportAndExit(report);
  ::closefrom(4);
  ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
  ReportAndExit(3);
}

int OpenPtyMaster(ShellWindow window, char (&slavePath)[kPtyNameSize]) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return -1;
  const winsize size = AsWinsize(window);
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slavePath, kPtyNameSize) != 0 ||
      ::fcntl(master, F_SETFL, O_NONBLOCK) != 0 || ::ioctl(master, TIOCSWINSZ, &size) != 0) {
    ::close(master);
    return -1;
  }
  return master;
}

}  // namespace

bool ShellSession::Start(const std::string& shell, ShellWindow window) {
  HangUp();
  whyNotStarted_.clear();
  char slavePath[kPtyNameSize];
  master_ = OpenPtyMaster(window, slavePath);
  int report[2];
  if (master_ < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    whyNotStarted_ = "No terminal for the shell: " + std::string(std::strerror(errno));
    CloseDescriptors();
    return false;
  }
  shell_ = ::fork();
  if (shell_ == 0) ExecShell(shell, slavePath, report[1]);
  const int forkError = errno;
  ::close(report[1]);
  if (shell_ < 0) {
    ::close(report[0]);
    whyNotStarted_ = "No process for the shell: " + std::string(std::strerror(forkError));
    CloseDescriptors();
    return false;
  }
  reaped_ = false;
  return Started(report[0], shell);
}

// The child's report: nothing (the pipe closed on exec) when the shell runs.
bool ShellSession::Started(int execReport, const std::string& shell) {
  int error = 0;
  ssize_t got;
  while ((got = ::read(execReport, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(execReport);
  if (got == sizeof error) {
    whyNotStarted_ = "The shell " + shell + " cannot be run: " + std::strerror(error);
    while (::waitpid(shell_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;  // it left at once, with nothing of its own
    CloseDescriptors();
    return false;
  }
  // Through syscall(): glibc 2.36 declares its pidfd wrappers without C linkage.
  exitWatch_ = static_cast<int>(::syscall(SYS_pidfd_open, shell_, 0));
  if (exitWatch_ < 0) {
    whyNotStarted_ = "The shell cannot be watched: " + std::string(std::strerror(errno));
    HangUp();
    return false;
  }
  return true;
}

bool ShellSession::Ended() {
  if (!reaped_ && ::waitpid(shell_, nullptr, WNOHANG) == shell_) reaped_ = true;
  return reaped_;
}

void ShellSession::Resize(ShellWindow window) {
  const winsize size = AsWinsize(window);
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);  // the foreground job gets SIGWINCH
}

bool ShellSession::WaitForEnd(int64_t micros) {
  const int64_t deadline = MonotonicMicros() + micros;
  for (int64_t left = micros; !Ended() && left > 0; left = deadline - MonotonicMicros()) {
    pollfd watch{exitWatch_, POLLIN, 0};
    ::poll(&watch, 1, static_cast<int>(left / 1000) + 1);
  }
  return Ended();
}

void ShellSession::HangUp() {
  if (!reaped_) {
    SignalSession(shell_, SIGHUP);
    SignalSession(shell_, SIGCONT);  // a stopped job must run to see its hang-up
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    WaitForEnd(kHangUpGraceMicros);
    SignalSession(shell_, SIGKILL);  // what ignored the hang-up must not outlive the call
    while (!reaped_ && (::waitpid(shell_, nullptr, 0) == shell_ || errno != EINTR)) reaped_ = true;
  }
  CloseDescriptors();
}

void ShellSession::Close() {
  if (Ended()) CloseDescriptors();
}

void ShellSession::CloseDescriptors() {
  if (master_ >= 0) ::close(master_);
  if (exitWatch_ >= 0) ::close(exitWatch_);
  master_ = exitWatch_ = -1;
}

}  // namespace vorn
