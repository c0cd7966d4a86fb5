// The simulated kernel's descriptors, reads and writes, and waits: where
// the program blocks, the world takes its steps.
#include "platform/sim/kernel/SimKernel.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/sysmacros.h>

#include <algorithm>

namespace vorn {
namespace {

constexpr int kMostDescriptors = 1024;  // RLIMIT_NOFILE's usual soft limit
// This many calls in a row without blocking once is a program spinning: a
// wait that forgot to sleep would otherwise hang the run on a clock that
// never moves.
constexpr uint64_t kMostCallsWithoutBlocking = 2'000'000;
// What F_SETFL may change; the access mode stays as it was opened.
constexpr int kStatusFlags = O_NONBLOCK | O_APPEND;
constexpr short kAlwaysReported = POLLHUP | POLLERR | POLLNVAL;

// Rounds up, so a wait of 1 nanosecond becomes 1 microsecond rather than 0, which WaitForEvents
// takes as not waiting at all.
int64_t MicrosOf(const timespec& time) { return time.tv_sec * 1'000'000 + (time.tv_nsec + 999) / 1000; }

}  // namespace

SimKernel::SimKernel(uint64_t seed, sim::FaultRates rates) : choices_(seed, rates), files_(choices_) {
  Process& program = processes_[kProgramPid];
  program.pid = program.session = program.group = kProgramPid;
  program.parent = 1;
  // This pointer into the map stays good as other processes are added, since std::map does not
  // move its elements.
  current_ = &program;
  SetUser(1000, 1000);
  cwd_ = files_.Root();
  files_.MakeFolder("/tmp", 01777);
  files_.MakeFolder("/dev/pts");
  files_.PutDevice("/dev/null", [](int) { return std::make_shared<sim::NullDevice>(); }, 0666, 0);
  // The controlling terminal of whoever opens it.
  const sim::NodePtr tty = files_.PutDevice(
      "/dev/tty",
      [this](int) -> sim::ObjectPtr {
        return Current().controlling ? Current().controlling->openSlave() : nullptr;
      },
      0666, 0);
  tty->identity.rdev = makedev(5, 0);
  sigemptyset(&mask_);
  sigemptyset(&pending_);
  for (struct sigaction& action : actions_) action.sa_handler = SIG_DFL;
}

SimKernel::~SimKernel() {
  alive_.reset();  // the last closes below signal nobody
  // Ends close before the world's steps that may hold them go.
  for (auto& [pid, process] : processes_) process.fds.clear();
}

void SimKernel::SetUser(uid_t uid, gid_t gid) {
  processes_[kProgramPid].uid = uid;
  processes_[kProgramPid].gid = gid;
  files_.SetMaker(uid, gid);
}

// --- descriptors ------------------------------------------------------------

SimKernel::Process* SimKernel::Find(pid_t pid) {
  const auto found = processes_.find(pid);
  return found == processes_.end() ? nullptr : &found->second;
}

// Looks in the table of whichever process is current, while ObjectOf looks in the program's own.
// The pointer is borrowed and lasts only as long as something still holds the description.
sim::Description* SimKernel::Described(int fd) {
  const auto found = Current().fds.find(fd);
  return found == Current().fds.end() ? nullptr : found->second.description.get();
}

sim::SimObject* SimKernel::ObjectOf(int fd) const {
  const auto& fds = processes_.at(kProgramPid).fds;
  const auto found = fds.find(fd);
  return found == fds.end() ? nullptr : found->second.description->object.get();
}

bool SimKernel::Holds(int fd) const { return ObjectOf(fd) != nullptr; }

size_t SimKernel::OpenDescriptors() const { return processes_.at(kProgramPid).fds.size(); }

int SimKernel::Install(sim::DescriptionPtr description, bool closeOnExec, int lowest) {
  auto& fds = Current().fds;
  int fd = std::max(lowest, 0);
  // Climbs past the run of taken numbers, which the map keeps in order: with 0, 1 and 3 open and
  // `lowest` 0, it stops at 2.
  for (auto at = fds.lower_bound(fd); at != fds.end() && at->first == fd; ++at) ++fd;
  if (fd >= kMostDescriptors) return Fail(EMFILE);
  fds[fd] = {std::move(description), closeOnExec};
  return fd;
}

void SimKernel::Give(int fd, sim::ObjectPtr object, int flags) {
  processes_[kProgramPid].fds[fd] = {std::make_shared<sim::Description>(sim::Description{std::move(object), flags}),
                                     false};
}

std::shared_ptr<sim::SocketEnd> SimKernel::GiveSocketPair(int fd, ucred world) {
  const ucred program{kProgramPid, processes_[kProgramPid].uid, processes_[kProgramPid].gid};
  sim::Connection pair = sim::Connect(world, program, capacity_);
  Give(fd, pair.server);
  return pair.client;
}

std::shared_ptr<sim::StreamEnd> SimKernel::GivePipe(int fd, bool programReads) {
  auto [reading, writing] = MakePipe();
  Give(fd, programReads ? reading : writing, programReads ? O_RDONLY : O_WRONLY);
  return programReads ? writing : reading;
}

std::pair<std::shared_ptr<sim::StreamEnd>, std::shared_ptr<sim::StreamEnd>> SimKernel::MakePipe() const {
  auto channel = std::make_shared<sim::Channel>(capacity_);
  // Both ends share one channel, each with null for the direction it lacks. Their mode is neither
  // a file's nor a folder's, so Transfer treats them as streams.
  auto reading = std::make_shared<sim::StreamEnd>(channel, nullptr);
  auto writing = std::make_shared<sim::StreamEnd>(nullptr, channel);
  reading->identity.mode = writing->identity.mode = S_IFIFO | 0600;
  return {reading, writing};
}

ssize_t SimKernel::Result(ssize_t result) {
  if (result >= 0) return result;
  errno = static_cast<int>(-result);
  return -1;
}

int SimKernel::Close(int fd) {
  Called();
  // The description goes after the slot, so an end's last close is seen at once.
  return Current().fds.erase(fd) == 1 ? 0 : Fail(EBADF);
}

void SimKernel::CloseFrom(int lowest) {
  Called();
  auto& fds = Current().fds;
  fds.erase(fds.lower_bound(lowest), fds.end());
}

int SimKernel::Dup2(int fd, int target) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr || target < 0 || target >= kMostDescriptors) return Fail(EBADF);
  // Nothing changes here, not even close-on-exec, which the copy below clears. The copy shares the
  // description, so status flags set through one number show through the other.
  if (fd == target) return target;
  Current().fds[target] = {Current().fds[fd].description, false};
  return target;
}

int SimKernel::Fcntl(int fd, int command, int argument) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr) return Fail(EBADF);
  Slot& slot = Current().fds[fd];
  switch (command) {
    case F_GETFD:
      return slot.closeOnExec ? FD_CLOEXEC : 0;
    case F_SETFD:
      slot.closeOnExec = (argument & FD_CLOEXEC) != 0;
      return 0;
    case F_GETFL:
      return description->flags;
    case F_SETFL:
      description->flags = (description->flags & ~kStatusFlags) | (argument & kStatusFlags);
      return 0;
    case F_DUPFD:
    case F_DUPFD_CLOEXEC:
      return Install(slot.description, command == F_DUPFD_CLOEXEC, argument);
    default:
      return Fail(EINVAL);
  }
}

int SimKernel::Pipe2(int (&fds)[2], int flags) {
  Called();
  auto [reading, writing] = MakePipe();
  const int status = flags & O_NONBLOCK;
  const bool closeOnExec = (flags & O_CLOEXEC) != 0;
  fds[0] = Install(std::make_shared<sim::Description>(sim::Description{reading, O_RDONLY | status}), closeOnExec);
  if (fds[0] < 0) return -1;
  fds[1] = Install(std::make_shared<sim::Description>(sim::Description{writing, O_WRONLY | status}), closeOnExec);
  if (fds[1] < 0) {
    // The caller gets both ends or neither; otherwise a failed call would still use up a
    // descriptor.
    Current().fds.erase(fds[0]);
    return -1;
  }
  return 0;
}

// --- reads and writes ----------------------------------------------------------

ssize_t SimKernel::Transfer(sim::Description& description, bool nonBlocking,
                            const std::function<ssize_t(size_t)>& move, size_t count) {
  // Files and folders move their count at once, as short file writes are drawn in WriteRoom.
  // Streams draw a count anew at each attempt. A spurious EAGAIN is only for non-blocking calls:
  // Block would take it as nothing ready yet and step the world, or throw if nothing is left in
  // it.
  const bool stream = !S_ISREG(description.object->identity.mode) && !S_ISDIR(description.object->identity.mode);
  if (!stream) return move(count);
  const auto attempt = [&]() -> ssize_t {
    if (nonBlocking && choices_.SpuriousAgain()) return -EAGAIN;
    return move(choices_.CountToMove(count, choices_.Rates().shortCount));
  };
  if (nonBlocking) return attempt();
  return Block(attempt, std::nullopt);
}

ssize_t SimKernel::Read(int fd, void* buffer, size_t count) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr) return Fail(EBADF);
  const sim::ObjectPtr& object = description->object;
  char* into = static_cast<char*>(buffer);
  const ssize_t read = Transfer(
      *description, (description->flags & O_NONBLOCK) != 0,
      [&](size_t part) { return ReceiveOn(object, {into, part}); }, count);
  // Marks how much output had gone to the terminal when input was last read, so output written
  // before that read can be told from later output. A read that got nothing leaves the mark alone.
  if (auto* slave = dynamic_cast<sim::PtySlave*>(object.get()); slave != nullptr && read > 0) {
    slave->terminal->writtenBeforeRead = slave->Out()->PutCount();
  }
  return Result(read);
}

ssize_t SimKernel::Write(int fd, const void* buffer, size_t count) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr) return Fail(EBADF);
  const sim::ObjectPtr& object = description->object;
  const char* bytes = static_cast<const char*>(buffer);
  const ssize_t written = Transfer(
      *description, (description->flags & O_NONBLOCK) != 0,
      [&](size_t part) { return SendOn(object, {bytes, part}); }, count);
  // The signal goes out before Result sets errno, so a handler that runs here cannot overwrite the
  // EPIPE the caller sees.
  if (written == -EPIPE) RaiseNow(SIGPIPE);
  return Result(written);
}

void SimKernel::RaiseNow(int signal) {
  Raise(signal);
  DeliverSignals(nullptr, false);  // a write's SIGPIPE may come in a destructor's drain
}

// --- the world's turn ------------------------------------------------------------

void SimKernel::StopSpinning() {
  if (++callsWithoutBlocking_ > kMostCallsWithoutBlocking) {
    callsWithoutBlocking_ = 0;
    throw sim::SimStuck("the program made " + std::to_string(kMostCallsWithoutBlocking) +
                        " system calls without once blocking: it spins");
  }
}

// Runs the next step due by the deadline. With none due, the clock jumps to the deadline and false
// says the wait is over; without a deadline there is nothing to jump to, so the run stops.
bool SimKernel::StepWorld(std::optional<int64_t> deadline) {
  callsWithoutBlocking_ = 0;
  if (world_.RunNext(deadline)) return true;
  if (!deadline) throw sim::SimStuck("the program blocked for ever: nothing in the world is left to wake it");
  world_.MoveTo(*deadline);
  return false;
}

// Tries before it waits, so a call that can be met at once takes no time on the clock. After a
// step a handler may have run: with SA_RESTART the loop goes on towards the same deadline, without
// it the call ends with -EINTR. When the deadline passes, there is no further try.
ssize_t SimKernel::Block(const std::function<ssize_t()>& attempt, std::optional<int64_t> deadline) {
  for (;;) {
    const ssize_t result = attempt();
    if (result != -EAGAIN) return result;
    if (!StepWorld(deadline)) return -EAGAIN;
    bool restart = true;
    if (DeliverSignals(&restart) && !restart) return -EINTR;  // SA_RESTART's calls go on
  }
}

int SimKernel::ReadyEvents(pollfd* fds, nfds_t count) {
  int ready = 0;
  for (nfds_t i = 0; i < count; ++i) {
    pollfd& watch = fds[i];
    watch.revents = 0;
    // A negative descriptor is passed over, as poll allows, but a closed one counts as ready with
    // POLLNVAL, so a wait on it does not block.
    if (watch.fd < 0) continue;
    const sim::Description* description = Described(watch.fd);
    watch.revents = description == nullptr
                        ? POLLNVAL
                        : static_cast<short>(description->object->Ready() & (watch.events | kAlwaysReported));
    if (watch.revents != 0) ++ready;
  }
  return ready;
}

// Ready descriptors, a signal let in, or the timeout (late by the seed's
// share of Linux's slack) ending: whichever comes first on the clock.
int SimKernel::WaitForEvents(pollfd* fds, nfds_t count, std::optional<int64_t> timeoutMicros) {
  std::optional<int64_t> deadline;
  // Fixed once before the loop, so steps that make nothing ready do not lengthen the wait.
  if (timeoutMicros) deadline = world_.Now() + *timeoutMicros + choices_.Overshoot(*timeoutMicros);
  for (;;) {
    if (DeliverSignals()) return Fail(EINTR);
    const int ready = ReadyEvents(fds, count);
    // A zero timeout returns before the world can step, so the clock stays still and the count of
    // calls is not reset; a program polling this way in a loop is what StopSpinning ends.
    if (ready > 0 || (timeoutMicros && *timeoutMicros == 0)) return ready;
    // At the deadline the descriptors are looked at one last time, and a count of 0 is the
    // timeout's answer.
    if (!StepWorld(deadline)) return ReadyEvents(fds, count);
  }
}

int SimKernel::Poll(pollfd* fds, nfds_t count, int timeoutMillis) {
  StopSpinning();
  // A negative timeout sets no deadline. The multiplication is done in 64 bits because 3,000,000
  // milliseconds are 3,000,000,000 microseconds, more than a 32-bit int holds.
  return WaitForEvents(fds, count, timeoutMillis < 0 ? std::nullopt : std::optional<int64_t>(timeoutMillis * 1000LL));
}

int SimKernel::PPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  StopSpinning();
  if (timeout != nullptr && (timeout->tv_sec < 0 || timeout->tv_nsec < 0 || timeout->tv_nsec >= 1'000'000'000)) {
    return Fail(EINVAL);
  }
  // The given mask is in force for the wait alone, so a signal held back elsewhere can be let in
  // just here and end the wait with EINTR.
  const sigset_t held = mask_;
  if (mask != nullptr) mask_ = *mask;
  const int result =
      WaitForEvents(fds, count, timeout == nullptr ? std::nullopt : std::optional<int64_t>(MicrosOf(*timeout)));
  const int error = errno;
  mask_ = held;
  errno = error;
  return result;
}

}  // namespace vorn
