#include "platform/kernel/LinuxKernel.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace vorn {

ssize_t LinuxKernel::Read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t LinuxKernel::Write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }
int LinuxKernel::Close(int fd) { return ::close(fd); }
int LinuxKernel::Dup2(int fd, int target) { return ::dup2(fd, target); }
int LinuxKernel::Fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int LinuxKernel::Ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
int LinuxKernel::Pipe2(int (&fds)[2], int flags) { return ::pipe2(fds, flags); }
void LinuxKernel::CloseFrom(int lowest) { ::closefrom(lowest); }

int LinuxKernel::Poll(pollfd* fds, nfds_t count, int timeoutMillis) { return ::poll(fds, count, timeoutMillis); }
int LinuxKernel::PPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  return ::ppoll(fds, count, timeout, mask);
}

int LinuxKernel::Open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int LinuxKernel::OpenAt(int folder, const char* path, int flags, mode_t mode) {
  return ::openat(folder, path, flags, mode);
}
int LinuxKernel::MkdirAt(int folder, const char* path, mode_t mode) { return ::mkdirat(folder, path, mode); }
int LinuxKernel::UnlinkAt(int folder, const char* path, int flags) { return ::unlinkat(folder, path, flags); }
int LinuxKernel::Unlink(const char* path) { return ::unlink(path); }
int LinuxKernel::Stat(const char* path, struct stat* found) { return ::stat(path, found); }
int LinuxKernel::Lstat(const char* path, struct stat* found) { return ::lstat(path, found); }
int LinuxKernel::Fstat(int fd, struct stat* found) { return ::fstat(fd, found); }
int LinuxKernel::FstatAt(int folder, const char* path, struct stat* found, int flags) {
  return ::fstatat(folder, path, found, flags);
}
ssize_t LinuxKernel::ReadLinkAt(int folder, const char* path, char* target, size_t size) {
  return ::readlinkat(folder, path, target, size);
}
int LinuxKernel::Access(const char* path, int mode) { return ::access(path, mode); }
char* LinuxKernel::GetCwd(char* buffer, size_t size) { return ::getcwd(buffer, size); }
mode_t LinuxKernel::Umask(mode_t mask) { return ::umask(mask); }
int LinuxKernel::Flock(int fd, int operation) { return ::flock(fd, operation); }
int LinuxKernel::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

// A descriptor of its own for the listing, so that `folder` keeps its offset
// and stays open when the listing is closed.
int LinuxKernel::FolderNames(int folder, std::vector<std::string>& names) {
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (dir == nullptr) {
    const int error = errno;
    if (listed >= 0) ::close(listed);
    errno = error;
    return -1;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  const int error = errno;
  ::closedir(dir);
  errno = error;
  return error == 0 ? 0 : -1;
}

int LinuxKernel::Socket(int domain, int type, int protocol) { return ::socket(domain, type, protocol); }
int LinuxKernel::Bind(int fd, const sockaddr* address, socklen_t size) { return ::bind(fd, address, size); }
int LinuxKernel::Listen(int fd, int backlog) { return ::listen(fd, backlog); }
int LinuxKernel::Accept4(int fd, sockaddr* address, socklen_t* size, int flags) {
  return ::accept4(fd, address, size, flags);
}
int LinuxKernel::Connect(int fd, const sockaddr* address, socklen_t size) { return ::connect(fd, address, size); }
int LinuxKernel::Shutdown(int fd, int how) { return ::shutdown(fd, how); }
int LinuxKernel::GetSockOpt(int fd, int level, int name, void* value, socklen_t* size) {
  return ::getsockopt(fd, level, name, value, size);
}
int LinuxKernel::SetSockOpt(int fd, int level, int name, const void* value, socklen_t size) {
  return ::setsockopt(fd, level, name, value, size);
}
int LinuxKernel::GetSockName(int fd, sockaddr* address, socklen_t* size) { return ::getsockname(fd, address, size); }
ssize_t LinuxKernel::Send(int fd, const void* buffer, size_t count, int flags) {
  return ::send(fd, buffer, count, flags);
}
ssize_t LinuxKernel::Recv(int fd, void* buffer, size_t count, int flags) { return ::recv(fd, buffer, count, flags); }
ssize_t LinuxKernel::SendMsg(int fd, const msghdr* message, int flags) { return ::sendmsg(fd, message, flags); }
ssize_t LinuxKernel::RecvMsg(int fd, msghdr* message, int flags) { return ::recvmsg(fd, message, flags); }

int LinuxKernel::Isatty(int fd) { return ::isatty(fd); }
int LinuxKernel::TcGetAttr(int fd, termios* mode) { return ::tcgetattr(fd, mode); }
int LinuxKernel::TcSetAttr(int fd, int when, const termios* mode) { return ::tcsetattr(fd, when, mode); }
int LinuxKernel::TcFlush(int fd, int queue) { return ::tcflush(fd, queue); }
pid_t LinuxKernel::TcGetSid(int fd) { return ::tcgetsid(fd); }
pid_t LinuxKernel::TcGetPgrp(int fd) { return ::tcgetpgrp(fd); }

int LinuxKernel::PtyOpen(int flags, std::string& slavePath) {
  const int master = ::posix_openpt(flags);
  if (master < 0) return -1;
  char name[PATH_MAX];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
    const int error = errno;
    ::close(master);
    errno = error;
    return -1;
  }
  slavePath = name;
  return master;
}

pid_t LinuxKernel::Fork(const std::function<void()>& inChild) {
  const pid_t child = ::fork();
  if (child == 0) {
    inChild();
    ::_exit(127);  // a child's part that returned: it must never go on as the door
  }
  return child;
}
int LinuxKernel::Execv(const char* path, char* const argv[]) { return ::execv(path, argv); }
void LinuxKernel::Exit(int status) { ::_exit(status); }
pid_t LinuxKernel::WaitPid(pid_t pid, int* status, int options) { return ::waitpid(pid, status, options); }
int LinuxKernel::Kill(pid_t pid, int signal) { return ::kill(pid, signal); }
// Through syscall(): glibc 2.36 declares its pidfd wrappers without C linkage.
int LinuxKernel::PidfdOpen(pid_t pid, unsigned flags) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, flags)); }
pid_t LinuxKernel::SetSid() { return ::setsid(); }
pid_t LinuxKernel::GetSid(pid_t pid) { return ::getsid(pid); }
pid_t LinuxKernel::GetPgrp() { return ::getpgrp(); }
uid_t LinuxKernel::GetEuid() { return ::geteuid(); }
const char* LinuxKernel::GetEnv(const char* name) { return std::getenv(name); }

int LinuxKernel::ClockGetTime(clockid_t clock, timespec* now) { return ::clock_gettime(clock, now); }
tm* LinuxKernel::LocalTime(const time_t* at, tm* local) { return ::localtime_r(at, local); }

int LinuxKernel::SigAction(int signal, const struct sigaction* action, struct sigaction* previous) {
  return ::sigaction(signal, action, previous);
}
int LinuxKernel::SigMask(int how, const sigset_t* mask, sigset_t* previous) {
  return ::pthread_sigmask(how, mask, previous);
}

void LinuxKernel::SystemLog(const char* program, int priority, const char* line) {
  ::openlog(program, LOG_PID, LOG_USER);
  ::syslog(priority, "%s", line);
  ::closelog();
}

Kernel& RealKernel() {
  static LinuxKernel kernel;
  return kernel;
}

}  // namespace vorn
