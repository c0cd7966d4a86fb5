#include "platform/posix/attach/AttachedWatcher.h"

#include "platform/posix/attach/FrameWatcher.h"
#include "platform/posix/attach/TerminalWatcher.h"
#include "platform/posix/console/LocalKeyParser.h"

namespace vorn {

void AttachedWatcher::AddWaits(std::vector<pollfd>& waits, bool keys) const {
  link_->AddWait(waits, keys);
  AddPictureWait(waits);
}

bool AttachedWatcher::Wake(const pollfd& wait, LocalKeyParser* keys) {
  if (wait.fd != link_->Descriptor()) return WakePicture(wait);
  if ((wait.revents & POLLOUT) != 0) {
    link_->Flush();
    if (!link_->Behind()) CaughtUp();
  }
  if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && link_->Receive()) TakeFrames(keys);
  return true;
}

void AttachedWatcher::TakeFrames(LocalKeyParser* keys) {
  while (const auto frame = link_->NextFrame()) Take(*frame, keys);
}

void AttachedWatcher::Take(const attach::Frame& frame, LocalKeyParser* keys) {
  switch (frame.type) {
    case attach::Type::kKey:
      if (const auto key = attach::KeyOf(frame)) {
        if (keys != nullptr) keys->Push(key->value, key->alt, id_);
      } else {
        link_->MarkGone();
      }
      return;
    case attach::Type::kWindowSize:
      TakeWindowSize(frame);
      return;
    case attach::Type::kShellInput:
      return;  // the shell has ended since the console typed this
    case attach::Type::kLeaving:
      Leave();
      return;
    default:
      link_->MarkGone();  // a second hello, or what only the door sends
  }
}

void AttachedWatcher::TakeWindowSize(const attach::Frame& frame) {
  if (const auto size = attach::WindowSizeOf(frame)) {
    window_ = *size;
    resized_ = *size;
  } else {
    link_->MarkGone();
  }
}

std::optional<attach::WindowSize> AttachedWatcher::TakeResize() {
  const auto resized = resized_;
  resized_.reset();
  return resized;
}

void AttachedWatcher::Leave() {
  FinishDrawing(kLastOutputMicros);
  link_->MarkGone();
}

std::unique_ptr<AttachedWatcher> WatcherFor(int id, std::unique_ptr<WatcherLink> link, std::optional<uint8_t> colours) {
  const int terminal = link->TakeTerminal(colours.has_value());
  if (terminal >= 0) return std::make_unique<TerminalWatcher>(id, std::move(link), terminal, *colours);
  return std::make_unique<FrameWatcher>(id, std::move(link));
}

}  // namespace vorn
