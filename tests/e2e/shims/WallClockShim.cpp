// Preloaded into the door (LD_PRELOAD) to put it at another wall-clock time:
// from its first reading, the real-time clock reads VORN_TEST_WALL_START
// (seconds since the epoch) and runs on from there, so a test can start a
// call seconds before a daylight-saving change. The steady clock is left
// alone.
//
// With VORN_TEST_FAST_IDLE (a file's path) the door's timed polls sleep as
// Linux lets an ordinary thread's do: each ends late by its whole slack,
// 0.1 % of the timeout, at most 100 ms, at least 50 µs, as on an idle
// machine. Once that file exists the clocks stand still but for the
// polls: one that finds nothing waiting does not sleep, both clocks jump to
// the moment it would have ended, so a call's long idles pass in an instant
// and no stall of this busy machine moves the door's ticks. With
// VORN_TEST_WRITE_LOG (a file's path) every write to a terminal is noted
// there as "<descriptor> <bytes> <wall-clock microseconds>", so a test can
// tell the tick at which the door sent each byte.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);
using PollWithMask = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
using Write = ssize_t (*)(int, const void*, size_t);

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kLookNanos = 5'000'000;  // how often a poll looks at the file meanwhile

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

ClockGetTime RealClockGetTime() {
  static const auto real = Real<ClockGetTime>("clock_gettime");
  return real;
}

// The shift from the real wall clock to the test's, fixed at the first reading.
time_t Shift(time_t realNow) {
  static const time_t shift = [realNow] {
    const char* start = std::getenv("VORN_TEST_WALL_START");
    return start != nullptr ? static_cast<time_t>(std::atoll(start)) - realNow : 0;
  }();
  return shift;
}

bool IsWallClock(clockid_t id) { return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE; }

const char* FastIdleFlag() {
  static const char* flag = std::getenv("VORN_TEST_FAST_IDLE");
  return flag;
}

int64_t skippedNanos = 0;  // how far the fast idles have moved both clocks on
int64_t stoppedAt = -1;    // the real steady reading at which the clocks stopped, once they have

int64_t NanosOf(const timespec& time) { return time.tv_sec * kNanosPerSecond + time.tv_nsec; }

timespec AsTimespec(int64_t nanos) {
  return {static_cast<time_t>(nanos / kNanosPerSecond), static_cast<long>(nanos % kNanosPerSecond)};
}

int64_t RealSteadyNanos() {
  timespec now{};
  RealClockGetTime()(CLOCK_MONOTONIC, &now);
  return NanosOf(now);
}

// What the clocks are moved by: the jumps, less the real time since they stopped.
int64_t ShiftNanos() { return skippedNanos - (stoppedAt < 0 ? 0 : RealSteadyNanos() - stoppedAt); }

void Skip(timespec* now) { *now = AsTimespec(NanosOf(*now) + ShiftNanos()); }

int64_t SteadyNanos() { return RealSteadyNanos() + ShiftNanos(); }

bool IdlingFast() {
  if (stoppedAt < 0 && ::access(FastIdleFlag(), F_OK) == 0) stoppedAt = RealSteadyNanos();
  return stoppedAt >= 0;
}

int64_t SlackNanos(int64_t timeout) { return std::clamp<int64_t>(timeout / 1000, 50'000, 100'000'000); }

// The poll of a thread with its slack: it ends at its timeout's end plus
// the whole slack, on news, or on a signal.
int SlackPoll(pollfd* fds, nfds_t count, const timespec& timeout, const sigset_t* mask) {
  static const auto real = Real<PollWithMask>("ppoll");
  const int64_t due = SteadyNanos() + NanosOf(timeout) + SlackNanos(NanosOf(timeout));
  for (;;) {
    const bool fast = IdlingFast();
    const int64_t left = std::max<int64_t>(due - SteadyNanos(), 0);
    const timespec look = AsTimespec(fast ? 0 : std::min(left, kLookNanos));
    const int ready = real(fds, count, &look, mask);
    if (ready != 0 || (!fast && left <= kLookNanos)) return ready;
    if (fast) {
      skippedNanos += left;
      return 0;
    }
  }
}

void NoteWrite(int fd, ssize_t written) {
  static const char* path = std::getenv("VORN_TEST_WRITE_LOG");
  if (path == nullptr || written <= 0 || ::isatty(fd) == 0) return;
  static const int log = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  timespec wall{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  char line[96];
  const int size = std::snprintf(line, sizeof line, "%d %zd %lld\n", fd, written,
                                 static_cast<long long>(NanosOf(wall) / 1000));
  ::syscall(SYS_write, log, line, static_cast<size_t>(size));
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* now) {
  const int result = RealClockGetTime()(id, now);
  if (result != 0) return result;
  if (IsWallClock(id)) now->tv_sec += Shift(now->tv_sec);
  if (FastIdleFlag() != nullptr && id != CLOCK_PROCESS_CPUTIME_ID && id != CLOCK_THREAD_CPUTIME_ID) Skip(now);
  return result;
}

extern "C" time_t time(time_t* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (out != nullptr) *out = now.tv_sec;
  return now.tv_sec;
}

extern "C" int gettimeofday(timeval* out, void*) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  *out = {now.tv_sec, static_cast<suseconds_t>(now.tv_nsec / 1000)};
  return 0;
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  static const auto real = Real<PollWithMask>("ppoll");
  // A poll that does not wait, or waits for ever, has no slack.
  if (FastIdleFlag() == nullptr || timeout == nullptr || NanosOf(*timeout) == 0) return real(fds, count, timeout, mask);
  return SlackPoll(fds, count, *timeout, mask);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto real = Real<Write>("write");
  const ssize_t written = real(fd, bytes, size);
  NoteWrite(fd, written);
  return written;
}
