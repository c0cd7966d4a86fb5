#include "platform/posix/attach/WatcherShellEndpoint.h"

#include "platform/posix/attach/WatcherHub.h"

namespace vorn {
namespace {

ShellWindow AsShellWindow(attach::WindowSize size) {
  return {static_cast<unsigned short>(size.rows), static_cast<unsigned short>(size.columns)};
}

}  // namespace

bool WatcherShellEndpoint::Backlogged() const {
  return (watcher_.Draws() ? watcher_.drawn : watcher_.unsent).Size() >= kOutputBacklog;
}

void WatcherShellEndpoint::ReadInput(Text& bytes) {
  watcher_.Receive();
  while (const auto frame = watcher_.NextFrame()) {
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
        watcher_.DrainTerminalWithin(kLastOutputMicros);
        watcher_.gone = true;
        break;
      default:
        watcher_.gone = true;
    }
  }
}

void WatcherShellEndpoint::WriteOutput(TextView bytes) {
  if (watcher_.Draws()) {
    watcher_.WriteToTerminal(bytes);
    return;
  }
  Text frames;
  attach::AppendShellBytes(attach::Type::kShellOutput, bytes, frames);
  watcher_.Send(frames);
}

ShellWindow WatcherShellEndpoint::WindowSize() const { return AsShellWindow(watcher_.window); }

std::optional<ShellWindow> WatcherShellEndpoint::TakeResize() {
  if (!watcher_.resized) return std::nullopt;
  const ShellWindow window = AsShellWindow(*watcher_.resized);
  watcher_.resized.reset();
  return window;
}

size_t WatcherShellEndpoint::AddWaitsBeside(pollfd* waits) const { return hub_.AddWaits(waits, true); }

void WatcherShellEndpoint::HandleWaitsBeside(const pollfd* waits, size_t count) {
  hub_.HandleWaitsBesideShell(waits, count);
}

std::optional<int64_t> WatcherShellEndpoint::DeadlineBeside() const { return hub_.Deadline(); }

}  // namespace vorn
