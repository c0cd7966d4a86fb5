// Preloaded into the door (LD_PRELOAD) to put it at another wall-clock time:
// from its first reading, the real-time clock reads VORN_TEST_WALL_START
// (seconds since the epoch) and runs on from there, so a test can start a
// call seconds before a daylight-saving change. The steady clock is left
// alone.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime RealClockGetTime() {
  static const auto real = reinterpret_cast<ClockGetTime>(::dlsym(RTLD_NEXT, "clock_gettime"));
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

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* now) {
  const int result = RealClockGetTime()(id, now);
  if (result == 0 && IsWallClock(id)) now->tv_sec += Shift(now->tv_sec);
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
