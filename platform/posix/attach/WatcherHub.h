// The sysop's attached consoles (`vornsign --attach`) on the console socket:
// each gets the whole cell buffer on attach, then only the cells changed
// since what it was last sent, never more than one frame ahead of what it
// has read (a watcher that falls behind skips frames and later gets the
// difference, so it never holds the door up); or, when it passed its
// terminal with its hello, the door draws on that terminal itself in the
// same way, and writes the sysop's shell there. Their keys join the local
// keyboard, marked with the watcher's number; the sysop's shell runs on the
// watcher that asked for it. A watcher that breaks the protocol is dropped;
// the call goes on. A connection holds a watcher's place only once it has
// said hello, which it must do within kHelloMicros: silent connections are
// let go then, and the oldest of them makes way for a newcomer when too many
// wait, so they never lock the sysop out. A who request (`vornsign --who`)
// is answered with the call's listing and let go, whatever the watchers.
// While the shell runs the relay waits on the socket and the other
// watchers too, so all of this goes on beside it.
// The machine polls the descriptors it gives and hands back what woke.
#pragma once

#include <poll.h>

#include <list>
#include <memory>
#include <optional>
#include <string>

#include "platform/VideoBuffer.h"
#include "platform/posix/TickClock.h"
#include "platform/posix/ConsoleView.h"
#include "platform/posix/attach/AttachedWatcher.h"
#include "platform/posix/attach/ConsoleSocket.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/posix/shell/SysopEndpoint.h"

namespace vorn {

class WatcherHub : public ConsoleView {
 public:
  static constexpr size_t kMaxWatchers = 8;
  static constexpr size_t kMaxNewcomers = 8;  // connections that have not said hello yet
  static constexpr int64_t kHelloMicros = 2'000'000;
  static constexpr size_t kMaxWaits = 1 + 2 * kMaxWatchers + kMaxNewcomers;  // a watcher's socket and terminal
  static_assert(kMaxWaits <= kMostWaits, "the socket, every watcher and newcomer in one wait");
  static_assert(kMaxWaits <= SysopEndpoint::kMostBesideWaits, "the same beside the shell");

  explicit WatcherHub(Kernel& kernel) : kernel_(kernel), socket_(kernel) {}
  ~WatcherHub() override;
  WatcherHub(const WatcherHub&) = delete;
  WatcherHub& operator=(const WatcherHub&) = delete;

  // Listens at path; a refusal leaves the door headless and is answered,
  // for the sysop to be told.
  std::optional<std::string> Listen(const std::string& path);
  bool Shown() const override { return !watchers_.empty(); }

  // The call as it is now, for who requests; the minutes are counted on from here.
  // The call as the door tells it, and what the caller's line was settled
  // on; the minutes are counted on from here.
  void Describe(const CallSummary& summary, TextView terminal);
  // The caller sent a key now, for who requests' idle minutes.
  void CallerTyped() { callerTypedAt_ = CoarseMonotonicMicros(kernel_); }
  // When the first newcomer's hello is due, if one waits.
  std::optional<int64_t> Deadline() const override;

  // The descriptors to poll (at most kMaxWaits): for what the watchers can
  // take and, with `keys`, for newcomers and what they send; then what they woke with.
  // While the shell runs, its watcher is the relay's and not among them.
  size_t AddWaits(pollfd* waits, bool keys) const override;
  void HandleWaits(const pollfd* waits, size_t count, LocalKeyParser& keys) override;
  // The same while the shell runs: who requests answered, newcomers greeted
  // and given the picture the shell started on; what the others type is dropped.
  void HandleWaitsBesideShell(const pollfd* waits, size_t count);
  // The console as it is now, to every watcher that can take it.
  void Publish(const VideoBuffer& video, int cursorRow, int cursorColumn) override;

  // The shell runs on the watcher whose keys carry `source`: its picture
  // sent whole (within a bounded time) and the watcher told, then the shell
  // relayed to it; afterwards it is told and gets a whole screen next, and
  // what the others typed meanwhile is dropped.
  bool RunShell(int source, const VideoBuffer& video, int cursorRow, int cursorColumn,
                const ShellRelayRunner& run) override;

  // The last picture and how the call ended go to every watcher (within a
  // bounded time), then all are let go and the socket is removed.
  void EndCall(TextView how, TextView closingLines, const VideoBuffer& video, int cursorRow,
               int cursorColumn) override;

 private:
  std::unique_ptr<SysopEndpoint> StartShell(int source, const VideoBuffer& video, int cursorRow, int cursorColumn);
  void EndShell(int source);
  void AcceptAll();
  void Serve(const pollfd* waits, size_t count, LocalKeyParser* keys);
  bool RunsTheShell(const AttachedWatcher& watcher) const { return shellSource_ == watcher.id; }
  void LetGoOfTheSilent();
  size_t Count(bool greeted) const;
  void AnswerWho(AttachedWatcher& asker);
  void ReadFrom(AttachedWatcher& watcher, LocalKeyParser* keys);
  void Take(AttachedWatcher& watcher, const attach::Frame& frame, LocalKeyParser* keys);
  void Greet(AttachedWatcher& watcher, const attach::Frame& frame);
  void SendPicture(AttachedWatcher& watcher, const attach::ScreenModel& now);
  void DrawLastPicture(const VideoBuffer& video, int cursorRow, int cursorColumn);
  AttachedWatcher* Find(int id);
  void LetGoOfTheGone();

  Kernel& kernel_;
  ConsoleSocket socket_;
  std::list<AttachedWatcher> watchers_;  // a list: the shell's endpoint holds on to one
  int lastId_ = kLocalConsole;
  std::optional<CallSummary> call_;
  Text terminal_;  // what the caller's line was settled on
  int64_t describedAt_ = 0;
  int64_t callStartedAt_ = 0;
  int64_t callerTypedAt_ = 0;
  std::optional<int> shellSource_;    // the watcher the shell runs on
  attach::ScreenModel shellPicture_;  // the picture the shell started on
};

}  // namespace vorn
