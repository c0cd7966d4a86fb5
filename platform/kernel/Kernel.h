// The kernel below the real machine: each system call the POSIX side makes,
// as one plain function. LinuxKernel forwards each straight to Linux; a
// simulated kernel implements the same list, so PosixMachine, its line, its
// queue, its views, its waits and its files run unchanged on either.
//
// Every function keeps the system call's own contract: the same arguments,
// the same result, and on failure -1 (or nullptr where the call returns a
// pointer) with errno set, exactly as the C library returns them. Callers
// keep their own handling of errno; that handling is what runs on the
// simulated kernel too. Nothing here retries on EINTR or completes a short
// count: the callers do.
//
// A few entries stand for a short sequence the C library makes of several
// calls, where the parts never appear apart in our code: FolderNames
// (opendir/readdir), PtyOpen (posix_openpt, grantpt, unlockpt, ptsname_r),
// SystemLog (openlog, syslog) and Fork, which takes the child's part as a
// function (below).
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vorn {

class Kernel {
 public:
  virtual ~Kernel() = default;

  // io: descriptors of any kind.
  virtual ssize_t Read(int fd, void* buffer, size_t count) = 0;
  virtual ssize_t Write(int fd, const void* buffer, size_t count) = 0;
  virtual int Close(int fd) = 0;
  virtual int Dup2(int fd, int target) = 0;
  // fcntl with an int argument or none (F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC).
  virtual int Fcntl(int fd, int command, int argument = 0) = 0;
  // ioctl with a pointer argument (TIOCOUTQ, FIONREAD, TIOCMGET/SET/BIS/BIC,
  // TIOCGWINSZ, TIOCSWINSZ); TIOCSCTTY takes nullptr for its 0.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  virtual int Pipe2(int (&fds)[2], int flags) = 0;
  // Closes every descriptor from `lowest` up (closefrom).
  virtual void CloseFrom(int lowest) = 0;

  // waits
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMillis) = 0;
  virtual int PPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) = 0;

  // files and folders
  virtual int Open(const char* path, int flags, mode_t mode = 0) = 0;
  virtual int OpenAt(int folder, const char* path, int flags, mode_t mode = 0) = 0;
  virtual int MkdirAt(int folder, const char* path, mode_t mode) = 0;
  virtual int UnlinkAt(int folder, const char* path, int flags) = 0;
  virtual int Unlink(const char* path) = 0;
  virtual int Stat(const char* path, struct stat* found) = 0;
  virtual int Lstat(const char* path, struct stat* found) = 0;
  virtual int Fstat(int fd, struct stat* found) = 0;
  virtual int FstatAt(int folder, const char* path, struct stat* found, int flags) = 0;
  virtual ssize_t ReadLinkAt(int folder, const char* path, char* target, size_t size) = 0;
  virtual int Access(const char* path, int mode) = 0;
  virtual char* GetCwd(char* buffer, size_t size) = 0;
  virtual mode_t Umask(mode_t mask) = 0;
  virtual int Flock(int fd, int operation) = 0;
  virtual int Ftruncate(int fd, off_t length) = 0;
  // The names in the folder open at `folder` ("." and ".." among them), in
  // the order the file system gives; `folder` stays open and unmoved. 0, or
  // -1 with errno (ENOTDIR, EBADF...).
  virtual int FolderNames(int folder, std::vector<std::string>& names) = 0;

  // sockets
  virtual int Socket(int domain, int type, int protocol) = 0;
  virtual int Bind(int fd, const sockaddr* address, socklen_t size) = 0;
  virtual int Listen(int fd, int backlog) = 0;
  virtual int Accept4(int fd, sockaddr* address, socklen_t* size, int flags) = 0;
  virtual int Connect(int fd, const sockaddr* address, socklen_t size) = 0;
  virtual int Shutdown(int fd, int how) = 0;
  virtual int GetSockOpt(int fd, int level, int name, void* value, socklen_t* size) = 0;
  virtual int SetSockOpt(int fd, int level, int name, const void* value, socklen_t size) = 0;
  virtual int GetSockName(int fd, sockaddr* address, socklen_t* size) = 0;
  virtual ssize_t Send(int fd, const void* buffer, size_t count, int flags) = 0;
  virtual ssize_t Recv(int fd, void* buffer, size_t count, int flags) = 0;
  virtual ssize_t SendMsg(int fd, const msghdr* message, int flags) = 0;
  virtual ssize_t RecvMsg(int fd, msghdr* message, int flags) = 0;

  // terminals
  virtual int Isatty(int fd) = 0;  // 1, or 0 with errno
  virtual int TcGetAttr(int fd, termios* mode) = 0;
  virtual int TcSetAttr(int fd, int when, const termios* mode) = 0;
  virtual int TcFlush(int fd, int queue) = 0;
  virtual pid_t TcGetSid(int fd) = 0;
  virtual pid_t TcGetPgrp(int fd) = 0;
  // A new PTY: the master opened with `flags` (posix_openpt), granted and
  // unlocked, the slave's path in `slavePath` (ptsname_r). The master's
  // descriptor, or -1 with errno and nothing left open.
  virtual int PtyOpen(int flags, std::string& slavePath) = 0;

  // processes
  // Forks. The parent gets the child's pid (or -1 with errno). The child
  // runs `inChild`, which never returns: it ends in Execv or Exit. A
  // simulated kernel may run it in place as the new process and take its
  // Execv or Exit as the point where that process becomes the program or ends.
  virtual pid_t Fork(const std::function<void()>& inChild) = 0;
  // Runs `path` with `argv` (ending in nullptr) and the environment as it stands.
  virtual int Execv(const char* path, char* const argv[]) = 0;
  [[noreturn]] virtual void Exit(int status) = 0;  // _exit
  virtual pid_t WaitPid(pid_t pid, int* status, int options) = 0;
  virtual int Kill(pid_t pid, int signal) = 0;
  virtual int PidfdOpen(pid_t pid, unsigned flags) = 0;
  virtual pid_t SetSid() = 0;
  virtual pid_t GetSid(pid_t pid) = 0;
  virtual pid_t GetPgrp() = 0;
  virtual uid_t GetEuid() = 0;
  // The environment variable's value, or nullptr when it is not set (getenv).
  virtual const char* GetEnv(const char* name) = 0;

  // time
  virtual int ClockGetTime(clockid_t clock, timespec* now) = 0;
  // The local time of `at` in the system's time zone (localtime_r).
  virtual tm* LocalTime(const time_t* at, tm* local) = 0;

  // signals
  virtual int SigAction(int signal, const struct sigaction* action, struct sigaction* previous) = 0;
  // The mask of signals held (pthread_sigmask: the door has one thread). 0 or an error number.
  virtual int SigMask(int how, const sigset_t* mask, sigset_t* previous) = 0;

  // the system log: one line under the program's name (openlog, syslog, closelog)
  virtual void SystemLog(const char* program, int priority, const char* line) = 0;
};

}  // namespace vorn
