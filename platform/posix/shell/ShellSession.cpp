#include "platform/posix/shell/ShellSession.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/kernel/KernelFiles.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr int kExecFailed = 127;
constexpr int64_t kHangUpGraceMicros = 900'000;  // the shell's time to leave after SIGHUP

winsize AsWinsize(ShellWindow window) { return {window.rows, window.columns, 0, 0}; }

// The session a process belongs to, from /proc/<pid>/stat (the fields after
// the command name, which may itself hold blanks and parentheses).
pid_t SessionOf(Kernel& kernel, const std::string& pid) {
  constexpr size_t kStatStart = 512;  // past the session field, whatever the command's name
  const std::optional<std::string> line = ReadSmallFile(kernel, ("/proc/" + pid + "/stat").c_str(), kStatStart);
  const size_t nameEnd = line ? line->rfind(')') : std::string::npos;
  char state = 0;
  int parent = 0, group = 0, session = -1;
  if (nameEnd == std::string::npos ||
      std::sscanf(line->c_str() + nameEnd + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) {
    return -1;
  }
  return session;
}

// Every process still in the shell's session, background jobs included.
void SignalSession(Kernel& kernel, pid_t session, int signal) {
  std::vector<std::string> processes;
  const int proc = kernel.Open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool listed = proc >= 0 && kernel.FolderNames(proc, processes) == 0;
  if (proc >= 0) kernel.Close(proc);
  if (!listed) {
    kernel.Kill(-session, signal);
    return;
  }
  for (const std::string& name : processes) {
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (pid > 0 && *end == '\0' && SessionOf(kernel, name) == session) kernel.Kill(static_cast<pid_t>(pid), signal);
  }
}

// In the child's failure: errno to the parent through `report`, then out.
[[noreturn]] void ReportAndExit(Kernel& kernel, int report) {
  const int error = errno;
  [[maybe_unused]] const ssize_t sent = kernel.Write(report, &error, sizeof error);
  kernel.Exit(kExecFailed);
  __builtin_unreachable();  // the compiler does not carry [[noreturn]] through a virtual call
}

// In the child: a new session with the PTY's slave as its controlling
// terminal and standard descriptors, default signals, nothing else open but
// `report`, which closes on exec and so tells the parent the shell runs.
[[noreturn]] void ExecShell(Kernel& kernel, const std::string& shell, const std::string& slavePath, int report) {
  sigset_t none;
  sigemptyset(&none);
  kernel.SigMask(SIG_SETMASK, &none, nullptr);
  ResetSignalsForChild(kernel);
  kernel.SetSid();
  const int slave = kernel.Open(slavePath.c_str(), O_RDWR);
  if (slave < 0 || kernel.Ioctl(slave, TIOCSCTTY, nullptr) != 0) ReportAndExit(kernel, report);
  for (int fd = 0; fd <= 2; ++fd) kernel.Dup2(slave, fd);
  if (report <= 2 || kernel.Dup2(report, 3) != 3 || kernel.Fcntl(3, F_SETFD, FD_CLOEXEC) != 0) {
    ReportAndExit(kernel, report);
  }
  kernel.CloseFrom(4);
  char* const argv[] = {const_cast<char*>(shell.c_str()), nullptr};  // execv changes none of it
  kernel.Execv(shell.c_str(), argv);
  ReportAndExit(kernel, 3);
}

int OpenPtyMaster(Kernel& kernel, ShellWindow window, std::string& slavePath) {
  const int master = kernel.PtyOpen(O_RDWR | O_NOCTTY | O_CLOEXEC, slavePath);
  if (master < 0) return -1;
  winsize size = AsWinsize(window);
  if (kernel.Fcntl(master, F_SETFL, O_NONBLOCK) != 0 || kernel.Ioctl(master, TIOCSWINSZ, &size) != 0) {
    kernel.Close(master);
    return -1;
  }
  return master;
}

}  // namespace

bool ShellSession::Start(const std::string& shell, ShellWindow window) {
  HangUp();
  whyNotStarted_.clear();
  std::string slavePath;
  master_ = OpenPtyMaster(kernel_, window, slavePath);
  int report[2];
  if (master_ < 0 || kernel_.Pipe2(report, O_CLOEXEC) != 0) {
    whyNotStarted_ = "No terminal for the shell: " + std::string(std::strerror(errno));
    CloseDescriptors();
    return false;
  }
  shell_ = kernel_.Fork([&] { ExecShell(kernel_, shell, slavePath, report[1]); });
  const int forkError = errno;
  kernel_.Close(report[1]);
  if (shell_ < 0) {
    kernel_.Close(report[0]);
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
  while ((got = kernel_.Read(execReport, &error, sizeof error)) < 0 && errno == EINTR) {
  }
  kernel_.Close(execReport);
  if (got == sizeof error) {
    whyNotStarted_ = "The shell " + shell + " cannot be run: " + std::strerror(error);
    while (kernel_.WaitPid(shell_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;  // it left at once, with nothing of its own
    CloseDescriptors();
    return false;
  }
  exitWatch_ = kernel_.PidfdOpen(shell_, 0);
  if (exitWatch_ < 0) {
    whyNotStarted_ = "The shell cannot be watched: " + std::string(std::strerror(errno));
    HangUp();
    return false;
  }
  return true;
}

bool ShellSession::Ended() {
  if (!reaped_ && kernel_.WaitPid(shell_, nullptr, WNOHANG) == shell_) reaped_ = true;
  return reaped_;
}

void ShellSession::Resize(ShellWindow window) {
  winsize size = AsWinsize(window);
  if (master_ >= 0) kernel_.Ioctl(master_, TIOCSWINSZ, &size);  // the foreground job gets SIGWINCH
}

bool ShellSession::WaitForEnd(int64_t micros) {
  const int64_t deadline = MonotonicMicros(kernel_) + micros;
  for (int64_t left = micros; !Ended() && left > 0; left = deadline - MonotonicMicros(kernel_)) {
    pollfd watch{exitWatch_, POLLIN, 0};
    kernel_.Poll(&watch, 1, static_cast<int>(left / 1000) + 1);
  }
  return Ended();
}

void ShellSession::HangUp() {
  if (!reaped_) {
    SignalSession(kernel_, shell_, SIGHUP);
    SignalSession(kernel_, shell_, SIGCONT);  // a stopped job must run to see its hang-up
    if (master_ >= 0) kernel_.Close(master_);
    master_ = -1;
    WaitForEnd(kHangUpGraceMicros);
    SignalSession(kernel_, shell_, SIGKILL);  // what ignored the hang-up must not outlive the call
    while (!reaped_ && (kernel_.WaitPid(shell_, nullptr, 0) == shell_ || errno != EINTR)) reaped_ = true;
  }
  CloseDescriptors();
}

void ShellSession::Close() {
  if (Ended()) CloseDescriptors();
}

void ShellSession::CloseDescriptors() {
  if (master_ >= 0) kernel_.Close(master_);
  if (exitWatch_ >= 0) kernel_.Close(exitWatch_);
  master_ = exitWatch_ = -1;
}

}  // namespace vorn
