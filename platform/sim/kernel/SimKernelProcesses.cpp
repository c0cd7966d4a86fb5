// The simulated kernel's processes, signals and clocks. A fork runs the
// child's part in place, as the new process, up to its Execv (where a
// scripted program named by its path takes over) or its Exit; the parent
// then goes on. Signals to the program wait in a pending set until its mask
// lets them in, at a call's return, where its own handlers run.
#include <errno.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/sim/kernel/SimKernel.h"

namespace vorn {
namespace {

constexpr int64_t kCoarseMicros = 4000;  // CLOCK_MONOTONIC_COARSE's step at HZ=250

// Builds the status that wait macros decode: the exit code's low byte sits in bits 8 to 15, so 3
// becomes 768 and 256 becomes 0. A death by signal is the bare signal number instead, as
// SignalChild and DeliverSignals pass it.
int ExitStatus(int code) { return (code & 0xff) << 8; }

bool IgnoredByDefault(int signal) {
  return signal == SIGCHLD || signal == SIGWINCH || signal == SIGURG || signal == SIGCONT;
}

// The watch a pidfd keeps: readable once its process has ended.
class ExitWatch : public sim::SimObject {
 public:
  // Shares the process's flag rather than pointing at the process, so EndChild's write to it shows
  // up here at once.
  explicit ExitWatch(std::shared_ptr<bool> ended) : ended_(std::move(ended)) { identity.mode = 0600; }
  short Ready() const override { return *ended_ ? POLLIN : 0; }

 private:
  std::shared_ptr<bool> ended_;
};

}  // namespace

// Takes a wait status, not an exit code: 15 reads as died of signal 15, and 768 as exited with 3.
SimProgramEnded::SimProgramEnded(int waitStatus)
    : std::runtime_error(WIFSIGNALED(waitStatus) ? "the program died of signal " + std::to_string(WTERMSIG(waitStatus))
                                                 : "the program exited with " + std::to_string(WEXITSTATUS(waitStatus))),
      status(waitStatus) {}

// --- the world's children ----------------------------------------------------------

std::string SimChild::Read(int fd) {
  // Reads through the child's own descriptor table. EndChild empties that table, so an ended child
  // gives an empty string, as an unknown number does.
  std::string got;
  SimKernel::Process* process = kernel_.Find(pid_);
  const auto slot = process->fds.find(fd);
  if (slot == process->fds.end()) return got;
  char chunk[4096];
  // Stops at zero or at a negative result alike; what was gathered before it is still returned.
  ssize_t count;
  while ((count = slot->second.description->object->Read(chunk)) > 0) got.append(chunk, static_cast<size_t>(count));
  return got;
}

// Makes one attempt and returns how much was taken, which may be less than given. A failure or a
// missing descriptor comes back as 0.
size_t SimChild::Write(std::string_view bytes, int fd) {
  SimKernel::Process* process = kernel_.Find(pid_);
  const auto slot = process->fds.find(fd);
  if (slot == process->fds.end()) return 0;
  const ssize_t count = slot->second.description->object->Write(bytes);
  return count > 0 ? static_cast<size_t>(count) : 0;
}

void SimChild::Exit(int status) { kernel_.EndChild(*kernel_.Find(pid_), ExitStatus(status)); }

bool SimChild::Exited() const { return kernel_.Find(pid_)->status.has_value(); }

// The step captures the pid and builds a fresh handle when it runs, because this handle may be
// gone by then. A child that ended in the meantime skips its step.
void SimChild::After(int64_t micros, std::function<void(SimChild&)> step) {
  kernel_.World().After(micros, [kernel = &kernel_, pid = pid_, step = std::move(step)] {
    SimChild child(*kernel, pid);
    if (!child.Exited()) step(child);
  });
}

// The first ending wins, and later ones change nothing. Setting the flag makes pidfds readable,
// and clearing the table lets go of the child's open files. The status stays for WaitPid to
// collect, and SIGCHLD is raised only when the parent is the program.
void SimKernel::EndChild(Process& child, int status) {
  if (child.status) return;
  child.status = status;
  *child.ended = true;
  child.fds.clear();
  if (child.parent == kProgramPid) Raise(SIGCHLD);
}

// A scripted program's onSignal decides first: true means the child lives on, false ends it.
// SIGKILL skips that question. Without a handler, only the signals in IgnoredByDefault are
// survived.
void SimKernel::SignalChild(Process& child, int signal) {
  if (child.status || signal == 0) return;
  if (signal != SIGKILL && child.program != nullptr && child.program->onSignal) {
    SimChild handle(*this, child.pid);
    if (child.program->onSignal(handle, signal)) return;
  } else if (IgnoredByDefault(signal)) {
    return;
  }
  EndChild(child, signal);
}

// Sends without delivering: what reaches the program waits for its next
// call's return. False when no process is aimed at.
bool SimKernel::SendSignal(pid_t pid, int signal) {
  // A positive pid aims at one process, 0 at the caller's group, and a negative one at the group
  // with that number, so -42 reaches group 42.
  const pid_t group = pid == 0 ? Current().group : -pid;
  bool found = false;
  for (auto& [each, process] : processes_) {
    const bool aimed = pid > 0 ? each == pid : process.group == group;
    // An ended child still counts as found until it is reaped, though SignalChild then does
    // nothing to it. Signal 0 is such a probe for any target.
    if (!aimed || process.reaped) continue;
    found = true;
    if (each == kProgramPid) {
      if (signal != 0) Raise(signal);
    } else {
      SignalChild(process, signal);
    }
  }
  return found;
}

// --- processes ----------------------------------------------------------------------

pid_t SimKernel::Fork(const std::function<void()>& inChild) {
  Called();
  Process& parent = Current();
  const pid_t pid = nextPid_++;
  // `parent` is still used after this insertion, and `child` after whatever `inChild` inserts, so
  // processes_ must be a container that does not move its entries.
  Process& child = processes_[pid];
  // The copy hands down descriptors, group, session, terminal and user. The lines below reset what
  // must not be shared; without a new `ended` flag, the child's end would be written to its
  // parent's.
  child = parent;
  child.pid = pid;
  child.parent = parent.pid;
  child.status.reset();
  child.ended = std::make_shared<bool>(false);
  child.reaped = false;
  child.program = nullptr;
  // The mask and handlers are held once for the kernel, not per process, so the child's changes to
  // them must be undone before the parent goes on.
  const sigset_t mask = mask_;
  const auto actions = actions_;
  current_ = &child;
  try {
    inChild();
    EndChild(child, ExitStatus(0));  // a child's part that returns ends it
  } catch (const ChildLeft&) {
  }
  current_ = &parent;
  mask_ = mask;
  actions_ = actions;
  // The scripted start is queued on the world rather than run here, so Fork can return the pid
  // first. The child may be killed before its turn, hence the second check inside.
  if (child.program != nullptr && child.program->start && !child.status) {
    world_.After(0, [this, pid] {
      SimChild handle(*this, pid);
      if (!handle.Exited()) Find(pid)->program->start(handle);
    });
  }
  return pid;
}

// Returns only on failure. On success ChildLeft unwinds the rest of the child's part back to Fork,
// which sees `program` set and schedules its start.
int SimKernel::Execv(const char* path, char* const*) {
  Called();
  const auto found = programs_.find(path);
  if (found == programs_.end()) return Fail(ENOENT);
  if (current_->pid == kProgramPid) return Fail(ENOEXEC);  // the program itself stays what it is
  auto& fds = Current().fds;
  std::erase_if(fds, [](const auto& slot) { return slot.second.closeOnExec; });
  Current().program = &found->second;
  throw ChildLeft{};
}

// Does not return: an exception leaves the caller's code. For a child the status is recorded
// before the throw, and Fork's own EndChild with 0 is skipped.
void SimKernel::Exit(int status) {
  if (current_->pid == kProgramPid) throw SimProgramEnded{ExitStatus(status)};
  EndChild(Current(), ExitStatus(status));
  throw ChildLeft{};
}

pid_t SimKernel::WaitPid(pid_t pid, int* status, int options) {
  Called();
  // Despite its name, this finds a matching child that is not yet reaped, whether it has ended or
  // not. None at all means ECHILD, since a wait for it could not finish.
  const auto ended = [&]() -> Process* {
    for (auto& [each, process] : processes_) {
      if (process.parent == Current().pid && !process.reaped && (pid == -1 || each == pid)) return &process;
    }
    return nullptr;
  };
  if (ended() == nullptr) return Fail(ECHILD);
  Process* reaped = nullptr;
  const auto attempt = [&]() -> ssize_t {
    for (auto& [each, process] : processes_) {
      if (process.parent == Current().pid && !process.reaped && process.status && (pid == -1 || each == pid)) {
        reaped = &process;
        return 0;
      }
    }
    return -EAGAIN;
  };
  // With WNOHANG there is a single try, and -EAGAIN becomes 0: children exist, but none has ended.
  const ssize_t result = (options & WNOHANG) != 0 ? attempt() : Block(attempt, std::nullopt);
  if (result == -EAGAIN) return 0;
  if (result < 0) return static_cast<pid_t>(Result(result));
  // The entry is only marked, not erased, so lookups by pid must test `reaped` as well as null.
  reaped->reaped = true;
  if (status != nullptr) *status = *reaped->status;
  return reaped->pid;
}

int SimKernel::Kill(pid_t pid, int signal) {
  Called();
  if (signal < 0 || signal >= NSIG) return Fail(EINVAL);
  if (!SendSignal(pid, signal)) return Fail(ESRCH);
  // Lets a signal the program sends to itself run its handler before Kill returns, if the mask
  // allows it.
  DeliverSignals();
  return 0;
}

int SimKernel::PidfdOpen(pid_t pid, unsigned) {
  Called();
  Process* process = Find(pid);
  // An ended child that is not yet reaped can still be opened, and its descriptor is readable from
  // the start.
  if (process == nullptr || process->reaped) return Fail(ESRCH);
  return Install(std::make_shared<sim::Description>(sim::Description{std::make_shared<ExitWatch>(process->ended),
                                                                     O_RDONLY}),
                 true);
}

pid_t SimKernel::SetSid() {
  Called();
  Process& process = Current();
  // A group leader may not start a session. A program with pid and group 100 is refused, but its
  // forked child 101, still in group 100, passes and gets session and group 101 with no
  // controlling terminal.
  if (process.group == process.pid) return Fail(EPERM);
  process.session = process.group = process.pid;
  process.controlling.reset();
  return process.pid;
}

pid_t SimKernel::GetSid(pid_t pid) {
  Called();
  if (pid == 0) return Current().session;
  const Process* process = Find(pid);
  return process == nullptr || process->reaped ? Fail(ESRCH) : process->session;
}

pid_t SimKernel::GetPgrp() {
  Called();
  return Current().group;
}

uid_t SimKernel::GetEuid() {
  Called();
  return Current().uid;
}

// The pointer leads into env_ itself and holds only while that entry is unchanged.
const char* SimKernel::GetEnv(const char* name) {
  const auto found = env_.find(name);
  return found == env_.end() ? nullptr : found->second.c_str();
}

// --- time ------------------------------------------------------------------------------

int SimKernel::ClockGetTime(clockid_t clock, timespec* now) {
  StopSpinning();
  int64_t micros = world_.Now();
  switch (clock) {
    case CLOCK_MONOTONIC:
    case CLOCK_MONOTONIC_RAW:
    case CLOCK_BOOTTIME:
      break;
    case CLOCK_MONOTONIC_COARSE:
      // Rounds down to the step: 10,500 becomes 8,000.
      micros -= micros % kCoarseMicros;
      break;
    case CLOCK_REALTIME:
      micros += realtimeOffset_;
      break;
    case CLOCK_REALTIME_COARSE:
      // The offset goes in before the rounding, so the steps fall on multiples of real time. With
      // now at 10,500 and an offset of 3,000 the result is 12,000; rounding first would give
      // 11,000.
      micros += realtimeOffset_;
      micros -= micros % kCoarseMicros;
      break;
    default:
      return Fail(EINVAL);
  }
  now->tv_sec = micros / 1'000'000;
  now->tv_nsec = micros % 1'000'000 * 1000;
  return 0;
}

// Shifts the time by the zone's offset in seconds and splits it as UTC, so the host's own time
// zone plays no part. At 0 with an offset of 3600 it gives 01:00. gmtime_r fills in its own
// offset, so tm_gmtoff is set after it.
tm* SimKernel::LocalTime(const time_t* at, tm* local) {
  const long offset = zone_ ? zone_(*at) : 0;
  const time_t shifted = *at + offset;
  if (::gmtime_r(&shifted, local) == nullptr) return nullptr;
  local->tm_gmtoff = offset;
  local->tm_isdst = 0;
  return local;
}

// --- signals --------------------------------------------------------------------------

void SimKernel::Raise(int signal) {
  if (actions_[signal].sa_handler == SIG_IGN) return;  // discarded as it comes
  // A set holds each signal once, so two children ending before a delivery leave one SIGCHLD.
  sigaddset(&pending_, signal);
}

// Returns whether a handler ran. `allRestart` stays true unless a handler that ran lacked
// SA_RESTART. While a forked child's part is running nothing is delivered, and the program's
// signals stay pending.
bool SimKernel::DeliverSignals(bool* allRestart, bool mayEnd) {
  if (current_->pid != kProgramPid) return false;
  bool handled = false;
  if (allRestart != nullptr) *allRestart = true;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&pending_, signal) != 1 || sigismember(&mask_, signal) == 1) continue;
    // Taken out before the handler runs, so the same signal raised from inside it is kept for
    // another delivery.
    sigdelset(&pending_, signal);
    // A copy, because the reset below and the handler itself may change the table entry while this
    // action is in use.
    const struct sigaction action = actions_[signal];
    if (action.sa_handler == SIG_IGN) continue;
    if (action.sa_handler == SIG_DFL) {
      if (IgnoredByDefault(signal)) continue;
      if (!mayEnd) {
        sigaddset(&pending_, signal);  // ends the program at its next wait instead
        continue;
      }
      throw SimProgramEnded{signal};
    }
    // Reset before the call, so a handler that installs itself again through SigAction keeps its
    // new entry.
    if ((action.sa_flags & SA_RESETHAND) != 0) actions_[signal].sa_handler = SIG_DFL;
    if (allRestart != nullptr && (action.sa_flags & SA_RESTART) == 0) *allRestart = false;
    if ((action.sa_flags & SA_SIGINFO) != 0) {
      siginfo_t info{};
      info.si_signo = signal;
      action.sa_sigaction(signal, &info, nullptr);
    } else {
      action.sa_handler(signal);
    }
    handled = true;
  }
  return handled;
}

int SimKernel::SigAction(int signal, const struct sigaction* action, struct sigaction* previous) {
  Called();
  if (signal <= 0 || signal >= NSIG) return Fail(EINVAL);
  if (previous != nullptr) *previous = actions_[signal];
  if (action == nullptr) return 0;
  // Comes after the query above: the action for these two can be read but not replaced.
  if (signal == SIGKILL || signal == SIGSTOP) return Fail(EINVAL);
  actions_[signal] = *action;
  // Ignoring a signal also discards one already waiting, in line with Raise, which drops ignored
  // signals as they come.
  if (action->sa_handler == SIG_IGN) sigdelset(&pending_, signal);
  return 0;
}

int SimKernel::SigMask(int how, const sigset_t* mask, sigset_t* previous) {
  Called();
  const sigset_t held = mask_;
  if (mask != nullptr) {
    switch (how) {
      case SIG_BLOCK:
        sigorset(&mask_, &held, mask);
        break;
      case SIG_UNBLOCK:
        for (int signal = 1; signal < NSIG; ++signal) {
          if (sigismember(mask, signal) == 1) sigdelset(&mask_, signal);
        }
        break;
      case SIG_SETMASK:
        mask_ = *mask;
        break;
      default:
        // Hands back the error number itself, as pthread_sigmask does, instead of going through
        // Fail.
        return EINVAL;
    }
    // These two cannot be blocked, so they are taken out whichever way the mask was changed.
    sigdelset(&mask_, SIGKILL);
    sigdelset(&mask_, SIGSTOP);
  }
  if (previous != nullptr) *previous = held;
  DeliverSignals(nullptr, false);  // what the new mask lets in arrives as the call returns
  return 0;
}

void SimKernel::SystemLog(const char*, int, const char* line) { systemLog_.emplace_back(line); }

}  // namespace vorn
