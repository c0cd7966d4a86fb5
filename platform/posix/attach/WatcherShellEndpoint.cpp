#include "platform/posix/attach/WatcherShellEndpoint.h"

#include "platform/posix/attach/WatcherHub.h"

namespace vorn {
namespace {

ShellWindow AsShellWindow(attach::WindowSize size) {
  return {static_cast<unsigned short>(size.rows), static_cast<unsigned short>(size.columns)};
}

void SendEmptyFrame(WatcherLink& link, attach::Type type) {
  Text frame;
  attach::AppendFrame(type, "", frame);
  link.Send(frame);
}

}  // namespace

void WatcherShellEndpoint::Start(const attach::ScreenModel& picture) {
  watcher_.ShowBeforeShell(picture);
  SendEmptyFrame(watcher_.Link(), attach::Type::kShellStart);
  watcher_.Link().DrainWithin(kLastOutputMicros);
}

void WatcherShellEndpoint::Finish() {
  if (watcher_.Gone()) return;
  watcher_.ForgetPicture();
  SendEmptyFrame(watcher_.Link(), attach::Type::kShellEnd);
}

void WatcherShellEndpoint::ReadInput(Text& bytes) {
  watcher_.Link().Receive();
  while (const auto frame = watcher_.Link().NextFrame()) {
    switch (frame->type) {
      case attach::Type::kShellInput:
        bytes += frame->payload;
        break;
      case attach::Type::kWindowSize:
        watcher_.TakeWindowSize(*frame);
        break;
      case attach::Type::kKey:
        break;  // typed before it knew of the shell
      case attach::Type::kLeaving:
        watcher_.Leave();
        break;
      default:
        watcher_.Link().MarkGone();
    }
  }
}

ShellWindow WatcherShellEndpoint::WindowSize() const { return AsShellWindow(watcher_.Window()); }

std::optional<ShellWindow> WatcherShellEndpoint::TakeResize() {
  const auto resized = watcher_.TakeResize();
  if (!resized) return std::nullopt;
  return AsShellWindow(*resized);
}

void WatcherShellEndpoint::AddWaitsBeside(std::vector<pollfd>& waits) const { hub_.AddWaits(waits, true); }

void WatcherShellEndpoint::HandleWaitsBeside(const pollfd* waits, size_t count) {
  hub_.HandleWaitsBesideShell(waits, count);
}

std::optional<int64_t> WatcherShellEndpoint::DeadlineBeside() const { return hub_.Deadline(); }

}  // namespace vorn
