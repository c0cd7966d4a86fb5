// The real kernel: each function of Kernel.h is its system call (or the C
// library's wrapper of it), called straight, adding nothing but the call
// through the interface. It holds no state, so one object serves the whole
// program (RealKernel()); a test may derive from it to change a few calls.
#pragma once

#include "platform/kernel/Kernel.h"

namespace vorn {

class LinuxKernel : public Kernel {
 public:
  ssize_t Read(int fd, void* buffer, size_t count) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  int Close(int fd) override;
  int Dup2(int fd, int target) override;
  int Fcntl(int fd, int command, int argument) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  int Pipe2(int (&fds)[2], int flags) override;
  void CloseFrom(int lowest) override;

  int Poll(pollfd* fds, nfds_t count, int timeoutMillis) override;
  int PPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) override;

  int Open(const char* path, int flags, mode_t mode) override;
  int OpenAt(int folder, const char* path, int flags, mode_t mode) override;
  int MkdirAt(int folder, const char* path, mode_t mode) override;
  int UnlinkAt(int folder, const char* path, int flags) override;
  int Unlink(const char* path) override;
  int Stat(const char* path, struct stat* found) override;
  int Lstat(const char* path, struct stat* found) override;
  int Fstat(int fd, struct stat* found) override;
  int FstatAt(int folder, const char* path, struct stat* found, int flags) override;
  ssize_t ReadLinkAt(int folder, const char* path, char* target, size_t size) override;
  int Access(const char* path, int mode) override;
  char* GetCwd(char* buffer, size_t size) override;
  mode_t Umask(mode_t mask) override;
  int Flock(int fd, int operation) override;
  int Ftruncate(int fd, off_t length) override;
  int FolderNames(int folder, std::vector<std::string>& names) override;

  int Socket(int domain, int type, int protocol) override;
  int Bind(int fd, const sockaddr* address, socklen_t size) override;
  int Listen(int fd, int backlog) override;
  int Accept4(int fd, sockaddr* address, socklen_t* size, int flags) override;
  int Connect(int fd, const sockaddr* address, socklen_t size) override;
  int Shutdown(int fd, int how) override;
  int GetSockOpt(int fd, int level, int name, void* value, socklen_t* size) override;
  int SetSockOpt(int fd, int level, int name, const void* value, socklen_t size) override;
  int GetSockName(int fd, sockaddr* address, socklen_t* size) override;
  ssize_t Send(int fd, const void* buffer, size_t count, int flags) override;
  ssize_t Recv(int fd, void* buffer, size_t count, int flags) override;
  ssize_t SendMsg(int fd, const msghdr* message, int flags) override;
  ssize_t RecvMsg(int fd, msghdr* message, int flags) override;

  int Isatty(int fd) override;
  int TcGetAttr(int fd, termios* mode) override;
  int TcSetAttr(int fd, int when, const termios* mode) override;
  int TcFlush(int fd, int queue) override;
  pid_t TcGetSid(int fd) override;
  pid_t TcGetPgrp(int fd) override;
  int PtyOpen(int flags, std::string& slavePath) override;

  pid_t Fork(const std::function<void()>& inChild) override;
  int Execv(const char* path, char* const argv[]) override;
  [[noreturn]] void Exit(int status) override;
  pid_t WaitPid(pid_t pid, int* status, int options) override;
  int Kill(pid_t pid, int signal) override;
  int PidfdOpen(pid_t pid, unsigned flags) override;
  pid_t SetSid() override;
  pid_t GetSid(pid_t pid) override;
  pid_t GetPgrp() override;
  uid_t GetEuid() override;
  const char* GetEnv(const char* name) override;

  int ClockGetTime(clockid_t clock, timespec* now) override;
  tm* LocalTime(const time_t* at, tm* local) override;

  int SigAction(int signal, const struct sigaction* action, struct sigaction* previous) override;
  int SigMask(int how, const sigset_t* mask, sigset_t* previous) override;

  void SystemLog(const char* program, int priority, const char* line) override;
};

// The one real kernel, for the program and for what the simulated machine
// does on the real file system.
Kernel& RealKernel();

}  // namespace vorn
