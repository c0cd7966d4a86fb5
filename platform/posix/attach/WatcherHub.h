// The sysop's attached consoles (`vornsign --attach`) on the console socket,
// as one view of the call. The hub routes, and each part does one job: the
// socket listens (ConsoleSocket); connections wait for their hello
// (Newcomers); a who request is answered (WhoService); a console that said
// hello is a watcher (AttachedWatcher: in frames, or drawn on the terminal
// it passed), shown every picture it can take, and a watcher that falls
// behind skips pictures without holding up the door or the other watchers;
// the sysop's shell runs on the watcher that asked for it
// (WatcherShellEndpoint). Watchers' keys join the local keyboard, marked
// with the watcher's number. A watcher that breaks the protocol is dropped;
// the call goes on. While the shell runs the relay waits on the socket and
// the other watchers too, so all of this goes on beside it.
#pragma once

#include <poll.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/VideoBuffer.h"
#include "platform/posix/ConsoleView.h"
#include "platform/posix/attach/AttachedWatcher.h"
#include "platform/posix/attach/ConsoleSocket.h"
#include "platform/posix/attach/Newcomers.h"
#include "platform/posix/attach/WhoService.h"
#include "platform/posix/console/LocalKeyParser.h"

namespace vorn {

class WatcherShellEndpoint;

class WatcherHub : public ConsoleView {
 public:
  static constexpr size_t kMaxWatchers = 8;

  explicit WatcherHub(Kernel& kernel) : kernel_(kernel), socket_(kernel), who_(kernel) {}
  WatcherHub(const WatcherHub&) = delete;
  WatcherHub& operator=(const WatcherHub&) = delete;

  // Listens at path; a refusal leaves the door headless and is answered,
  // for the sysop to be told.
  std::optional<std::string> Listen(const std::string& path);
  bool Shown() const override { return !watchers_.empty(); }

  // The call as the door tells it, and what the caller's line was settled
  // on, for who requests.
  void Describe(const CallSummary& summary, TextView terminal) { who_.Describe(summary, terminal); }
  // The caller sent a key now, for who requests' idle minutes.
  void CallerTyped() { who_.CallerTyped(); }
  // When the first newcomer's hello is due, if one waits.
  std::optional<int64_t> Deadline() const override { return newcomers_.Deadline(); }

  // The descriptors to poll: for what the watchers can take and, with
  // `keys`, for newcomers and what they send; then what they woke with.
  // While the shell runs, its watcher is the relay's and not among them.
  void AddWaits(std::vector<pollfd>& waits, bool keys) const override;
  void HandleWaits(const pollfd* waits, size_t count, LocalKeyParser& keys) override { Serve(waits, count, &keys); }
  // The same while the shell runs: who requests answered, newcomers greeted
  // and given the picture the shell started on; what the others type is dropped.
  void HandleWaitsBesideShell(const pollfd* waits, size_t count);
  // The console as it is now, to every watcher that can take it.
  void Publish(const VideoBuffer& video, int cursorRow, int cursorColumn) override;

  // The shell runs on the watcher whose keys carry `source`: its picture
  // sent whole (within a bounded time) and the watcher told, then the shell
  // relayed to it; afterwards it is told and gets a whole screen next, and
  // what the other watchers typed meanwhile is dropped.
  bool RunShell(int source, const VideoBuffer& video, int cursorRow, int cursorColumn,
                const ShellRelayRunner& run) override;

  // The last picture and how the call ended go to every watcher (within a
  // bounded time), then all are let go and the socket is removed.
  void EndCall(TextView how, TextView closingLines, const VideoBuffer& video, int cursorRow,
               int cursorColumn) override;

 private:
  // The shell's watcher and the picture the shell started on.
  struct RunningShell {
    int source;
    attach::ScreenModel picture;
  };

  void Serve(const pollfd* waits, size_t count, LocalKeyParser* keys);
  void AcceptAll();
  bool WakeWatcher(const pollfd& wait, LocalKeyParser* keys);
  void WakeNewcomer(Newcomer& newcomer, const pollfd& wait, LocalKeyParser* keys);
  void Greet(Newcomer& newcomer, const attach::Frame& frame, LocalKeyParser* keys);
  void Show(const attach::ScreenModel& now);
  void EndShell(WatcherShellEndpoint& sysop);
  bool RunsTheShell(const AttachedWatcher& watcher) const { return shell_ && shell_->source == watcher.Id(); }
  AttachedWatcher* Find(int id);
  void LetGoOfTheSilent();
  void LetGoOfTheGone();

  Kernel& kernel_;
  ConsoleSocket socket_;
  Newcomers newcomers_;
  WhoService who_;
  std::list<std::unique_ptr<AttachedWatcher>> watchers_;  // in the order they said hello
  int lastId_ = kLocalConsole;
  std::optional<RunningShell> shell_;
};

}  // namespace vorn
