// platform/sim/kernel/: the simulated kernel the real machine (PosixMachine,
// its line, queue, views, waits and files) runs on under test. One seed
// fixes a whole run: single-threaded, with a virtual clock that moves only
// while the program is blocked (SimWorld), and the kernel's liberties (short
// counts, spurious EAGAIN, poll's slack, short file writes) drawn from the
// seed (SimChoices). The program is one process with a descriptor table;
// everything else (the caller's end of the line, the host, watcher clients,
// other nodes, the sysop's shell) is the world: ends and scripts the test
// holds and steps on the clock.
//
// The calls are in the .cpp files by kind: descriptors and waits
// (SimKernel.cpp), files (SimKernelFiles.cpp) and /proc
// (SimKernelProc.cpp), sockets (SimKernelSockets.cpp), terminals
// (SimKernelTerminals.cpp), processes, signals and time
// (SimKernelProcesses.cpp).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/kernel/Kernel.h"
#include "platform/sim/kernel/SimFileSystem.h"
#include "platform/sim/kernel/SimSockets.h"
#include "platform/sim/kernel/SimStreams.h"
#include "platform/sim/kernel/SimWorld.h"

namespace vorn {

// The program called _exit (Exit) outside a child, or died of a signal it
// neither caught nor ignored: the run's end, with its status as waitpid
// would have it.
struct SimProgramEnded : std::runtime_error {
  explicit SimProgramEnded(int waitStatus);
  int status;
};

class SimKernel;

// A child after its exec: the program `path` names, scripted. It runs as the
// world does, at the program's blocking points, through its own ends.
class SimChild {
 public:
  SimChild(SimKernel& kernel, pid_t pid) : kernel_(kernel), pid_(pid) {}
  pid_t Pid() const { return pid_; }
  std::string Read(int fd = 0);   // what waits on its descriptor now
  size_t Write(std::string_view bytes, int fd = 1);  // as much as goes through now
  void Exit(int status);
  bool Exited() const;
  void After(int64_t micros, std::function<void(SimChild&)> step);

 private:
  SimKernel& kernel_;
  pid_t pid_;
};

// How a scripted child meets a signal: by default SIGCONT, SIGWINCH and
// SIGCHLD pass and every other signal ends it.
struct ChildProgram {
  std::function<void(SimChild&)> start;
  std::function<bool(SimChild&, int signal)> onSignal;  // true when it survives the signal
};

// A PTY the world made: the master is the world's, the slave has a path.
struct SimPty {
  std::shared_ptr<sim::PtyMaster> master;
  std::string slavePath;
  std::shared_ptr<sim::TerminalState> terminal;
};

class SimKernel final : public Kernel {
 public:
  explicit SimKernel(uint64_t seed = 1, sim::FaultRates rates = {});
  ~SimKernel() override;

  // --- the world's side -------------------------------------------------
  sim::SimWorld& World() { return world_; }
  sim::SimChoices& Choices() { return choices_; }
  sim::FileSystem& Files() { return files_; }
  // The program's identity: pid (its own session and group), uid and gid.
  static constexpr pid_t kProgramPid = 4000;
  void SetUser(uid_t uid, gid_t gid);
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void SetWallClock(time_t seconds) { realtimeOffset_ = seconds * 1'000'000 - world_.Now(); }
  // Seconds east of UTC the local time is at a moment (daylight saving as it likes).
  void SetZone(std::function<long(time_t)> offset) { zone_ = std::move(offset); }
  void SetWorkingFolder(std::string_view path);

  // What the host hands the program: an object on descriptor `fd` (replacing
  // what was there), as inherited.
  void Give(int fd, sim::ObjectPtr object, int flags = O_RDWR);
  // The program's end of a socket pair on `fd`; the world's end returned,
  // whose peer credentials are the program's. `world` is the world's side's.
  std::shared_ptr<sim::SocketEnd> GiveSocketPair(int fd, ucred world);
  // The same as a TCP connection (a telnet server's socket): TCP_NODELAY off
  // until the program sets it, Nagle's algorithm holding short writes back.
  std::shared_ptr<sim::SocketEnd> GiveTcpSocket(int fd, ucred world);
  // A pipe: the program reads (or writes) `fd`; the world holds the other end.
  std::shared_ptr<sim::StreamEnd> GivePipe(int fd, bool programReads);
  // A new PTY. As the program's controlling terminal, its slave is made the
  // terminal of the program's session with the program in its foreground.
  SimPty MakePty(const termios& modes, winsize size);
  void MakeControllingTerminal(const SimPty& pty);
  // A serial device at `path`: a terminal with modem lines (carrier on).
  SimPty MakeSerialDevice(const std::string& path);
  // The world lets go of the master: once no descriptor holds it either
  // (its last close, which the program's own PTY has too), the slave hangs
  // up and the session it controls is sent SIGHUP and SIGCONT.
  void HangUp(SimPty& pty);
  // A socket another party listens on at `path` (another node, a stopped peer).
  std::shared_ptr<sim::Listener> ListenAt(const std::string& path, ucred owner, int backlog = 8);
  // A client connecting to what listens at `path`: its end, or null (refused or full).
  std::shared_ptr<sim::SocketEnd> ConnectTo(const std::string& path, ucred client);
  void SetStreamCapacity(size_t bytes) { capacity_ = bytes; }
  // A signal sent to the program now; delivered once the program lets it in.
  void Raise(int signal);
  void RaiseAt(int64_t micros, int signal) { world_.At(micros, [this, signal] { Raise(signal); }); }
  void AddProgram(const std::string& path, ChildProgram program) { programs_[path] = std::move(program); }
  const std::vector<std::string>& SystemLogLines() const { return systemLog_; }
  bool Holds(int fd) const;  // whether the program has `fd` open
  size_t OpenDescriptors() const;
  // Bytes an output flush (TCOFLUSH) dropped that the program had written
  // to a terminal before it last read input there.
  uint64_t FlushedBeforeInput() const { return flushedBeforeInput_; }
  sim::SimObject* ObjectOf(int fd) const;  // what the program's `fd` names, null when closed

  // --- the program's side (Kernel) ----------------------------------------
  ssize_t Read(int fd, void* buffer, size_t count) override;
  ssize_t Write(int fd, const void* buffer, size_t count) override;
  int Close(int fd) override;
  int Dup2(int fd, int target) override;
  int Fcntl(int fd, int command, int argument = 0) override;
  int Ioctl(int fd, unsigned long request, void* argument) override;
  int Pipe2(int (&fds)[2], int flags) override;
  void CloseFrom(int lowest) override;

  int Poll(pollfd* fds, nfds_t count, int timeoutMillis) override;
  int PPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) override;

  int Open(const char* path, int flags, mode_t mode = 0) override;
  int OpenAt(int folder, const char* path, int flags, mode_t mode = 0) override;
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

 private:
  friend class SimChild;
  struct Slot {
    sim::DescriptionPtr description;
    bool closeOnExec = false;
  };
  struct Process {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t session = 0;
    pid_t group = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::map<int, Slot> fds;
    std::shared_ptr<sim::TerminalState> controlling;
    std::optional<int> status;  // waitpid's status once it has ended
    std::shared_ptr<bool> ended = std::make_shared<bool>(false);  // what a pidfd watches
    bool reaped = false;
    const ChildProgram* program = nullptr;  // once it has run a scripted program
  };
  struct ChildLeft {};  // a child's Execv or Exit: back to the parent's Fork

  // Descriptors.
  Process& Current() { return *current_; }
  Process* Find(pid_t pid);
  sim::Description* Described(int fd);
  int Install(sim::DescriptionPtr description, bool closeOnExec, int lowest = 0);
  std::pair<std::shared_ptr<sim::StreamEnd>, std::shared_ptr<sim::StreamEnd>> MakePipe() const;  // read, write
  int Fail(int error) {
    errno = error;
    return -1;
  }
  ssize_t Result(ssize_t result);  // a count, or -1 with errno from a negated errno

  // The world's turn and the program's blocking points.
  void Called() { ++callsWithoutBlocking_; }  // every call counts
  // Where a spinning wait comes by (the clock, a poll): too many calls since
  // the program last blocked stop the run. Never in a call a destructor
  // may make (a close, a restored mode), which must not throw.
  void StopSpinning();
  // Waits for `attempt` to give something other than -EAGAIN, running the
  // world in between: until `deadline` (then -EAGAIN), or a signal (-EINTR).
  ssize_t Block(const std::function<ssize_t()>& attempt, std::optional<int64_t> deadline);
  bool StepWorld(std::optional<int64_t> deadline);
  int WaitForEvents(pollfd* fds, nfds_t count, std::optional<int64_t> timeoutMicros);
  int ReadyEvents(pollfd* fds, nfds_t count);
  // Reads and writes of streams, with the seed's short counts and spurious EAGAIN.
  ssize_t Transfer(sim::Description& description, bool nonBlocking, const std::function<ssize_t(size_t)>& move,
                   size_t count);

  // Files.
  sim::NodePtr FolderOf(int fd, int& error);
  std::variant<sim::Place, int> WalkFrom(int folder, const char* path, bool followLast);
  int StatPlace(int folder, const char* path, struct stat* found, bool followLast);

  // /proc.
  struct ProcPath {
    enum Kind { kList, kStat, kDescriptor, kMissing } kind;
    pid_t pid;
    int fd;
    std::string rest;  // after /proc/self/fd/N
  };
  std::optional<ProcPath> ReadProcPath(std::string_view path);
  sim::NodePtr ProcNode(const ProcPath& proc);
  std::optional<int> OpenProc(const char* path, int flags);
  std::optional<std::variant<sim::Place, int>> WalkProc(const char* path, bool followLast);

  // Sockets and terminals.
  sim::StreamEnd* StreamOf(int fd, int& error);
  ssize_t SendOn(const sim::ObjectPtr& object, std::span<const char> bytes);
  ssize_t ReceiveOn(const sim::ObjectPtr& object, std::span<char> into);
  void SendHeld(sim::SocketEnd& socket);
  void InstallPassed(std::vector<sim::DescriptionPtr> passed, msghdr& message, bool closeOnExec);
  ucred Credentials() const { return {current_->pid, current_->uid, current_->gid}; }
  sim::TerminalState* TerminalOf(int fd, int& error);
  SimPty NewPty(const termios& modes, winsize size);
  void PutTerminal(const std::string& path, const sim::TerminalState& terminal);

  // Signals and processes.
  // True when a handler ran; `allRestart` tells whether each had SA_RESTART.
  // A signal that would end the program waits, unless `mayEnd`, for a call
  // that may throw (one no destructor makes: a wait).
  bool DeliverSignals(bool* allRestart = nullptr, bool mayEnd = true);
  void RaiseNow(int signal);  // sent by the call itself (SIGPIPE), delivered as it returns
  void EndChild(Process& child, int status);
  void SignalChild(Process& child, int signal);
  bool SendSignal(pid_t pid, int signal);

  sim::SimChoices choices_;
  sim::SimWorld world_;
  sim::FileSystem files_;
  std::map<pid_t, Process> processes_;
  Process* current_ = nullptr;
  pid_t nextPid_ = kProgramPid + 1;
  sim::NodePtr cwd_;
  std::map<std::string, std::string> env_;
  std::map<std::string, ChildProgram> programs_;
  std::array<struct sigaction, NSIG> actions_{};
  sigset_t mask_{};
  sigset_t pending_{};
  int64_t realtimeOffset_ = 1'798'000'000'000'000 - 1'000'000'000;  // early 2027
  std::function<long(time_t)> zone_;
  size_t capacity_ = 64 * 1024;  // a socket's or pipe's room, as Linux's default pipe
  int nextPty_ = 0;
  uint64_t callsWithoutBlocking_ = 0;
  std::vector<std::string> systemLog_;
  uint64_t flushedBeforeInput_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // what the terminals' hang-ups look at
};

}  // namespace vorn
