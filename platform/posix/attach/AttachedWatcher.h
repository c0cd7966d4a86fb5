// An attached console that said hello, as the hub serves it: the source
// number its keys carry, its connection, the size of its window, and one
// interface for the picture, whichever way the picture reaches it: in
// frames on the socket (FrameWatcher) or drawn by the door on the terminal
// the console passed with its hello (TerminalWatcher). Neither ever waits
// for a console that falls behind: the picture it cannot take yet is
// skipped, and it later gets the difference.
#pragma once

#include <poll.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/attach/AttachProtocol.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/attach/WatcherLink.h"

namespace vorn {

class LocalKeyParser;

class AttachedWatcher {
 public:
  AttachedWatcher(int id, std::unique_ptr<WatcherLink> link) : id_(id), link_(std::move(link)) {}
  virtual ~AttachedWatcher() = default;
  AttachedWatcher(const AttachedWatcher&) = delete;
  AttachedWatcher& operator=(const AttachedWatcher&) = delete;

  int Id() const { return id_; }
  WatcherLink& Link() { return *link_; }
  const WatcherLink& Link() const { return *link_; }
  bool Gone() const { return link_->Gone(); }

  // Its descriptors for one wait: its connection (for its keys with `keys`)
  // and where its picture waits for room.
  void AddWaits(std::vector<pollfd>& waits, bool keys) const;
  // A woken descriptor, if it is one of its own; false if not. What it sent
  // is taken: keys into `keys`, dropped without it (the shell runs).
  bool Wake(const pollfd& wait, LocalKeyParser* keys);
  // Its frames that have come: keys, window sizes, its leaving.
  void TakeFrames(LocalKeyParser* keys);
  // A window size frame: taken, or it is gone when that is malformed.
  void TakeWindowSize(const attach::Frame& frame);
  attach::WindowSize Window() const { return window_; }
  // A size it sent since the last look.
  std::optional<attach::WindowSize> TakeResize();
  // It said it is leaving: what is drawn for it is finished first.
  void Leave();

  // The console as it is now; skipped while what went before still waits.
  virtual void Show(const attach::ScreenModel& now) = 0;
  // The picture the shell starts on, sent in full within a bounded time.
  virtual void ShowBeforeShell(const attach::ScreenModel& now) = 0;
  // The shell has written over the picture: the next one goes whole.
  virtual void ForgetPicture() = 0;
  // The shell's bytes, written to its terminal as they are.
  virtual void WriteShellOutput(TextView bytes) = 0;
  // Where its picture and the shell's bytes wait to go out.
  virtual const OutputQueue& Outgoing() const = 0;
  // The call's last picture drawn on its terminal, if it has one: the queue
  // it waits in, drained before the call's end is told.
  virtual OutputQueue* DrawLastPicture(const attach::ScreenModel&) { return nullptr; }
  // The call's last picture in frames, before the call's end is told; a
  // terminal drawn on is let go first.
  virtual void SendLastPicture(const attach::ScreenModel& now) = 0;

 protected:
  // Where its picture goes beside the connection.
  virtual void AddPictureWait(std::vector<pollfd>&) const {}
  virtual bool WakePicture(const pollfd&) { return false; }
  // All that waited for the connection has gone: a picture skipped meanwhile may go.
  virtual void CaughtUp() {}
  // What is drawn for it finished within `micros`.
  virtual void FinishDrawing(int64_t) {}

 private:
  void Take(const attach::Frame& frame, LocalKeyParser* keys);

  int id_;
  std::unique_ptr<WatcherLink> link_;
  attach::WindowSize window_{25, 80};
  std::optional<attach::WindowSize> resized_;
};

// The watcher a console becomes with its hello (`colours` as the hello says
// them): drawn on, when it passed a terminal with a hello that says its
// colours; else shown in frames (what else it passed is closed).
std::unique_ptr<AttachedWatcher> WatcherFor(int id, std::unique_ptr<WatcherLink> link, std::optional<uint8_t> colours);

}  // namespace vorn
