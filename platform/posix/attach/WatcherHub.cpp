#include "platform/posix/attach/WatcherHub.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/posix/TickClock.h"
#include "platform/posix/attach/WatcherShellEndpoint.h"

namespace vorn {
namespace {

attach::ScreenModel ModelOf(const VideoBuffer& video, int cursorRow, int cursorColumn) {
  return {video, cursorRow, cursorColumn};
}

}  // namespace

WatcherHub::~WatcherHub() {
  for (AttachedWatcher& watcher : watchers_) watcher.Close();
}

std::optional<std::string> WatcherHub::Listen(const std::string& path) {
  std::string refusal;
  if (socket_.Open(path, refusal)) return std::nullopt;
  return "no sysop's console socket (" + refusal + "); the call goes on headless";
}

size_t WatcherHub::AddWaits(pollfd* waits, bool keys) const {
  if (!socket_.Open()) return 0;
  size_t count = 0;
  if (keys) waits[count++] = {socket_.Descriptor(), POLLIN, 0};
  for (const AttachedWatcher& watcher : watchers_) {
    if (RunsTheShell(watcher)) continue;
    const short input = keys ? POLLIN : 0;
    const short events = static_cast<short>(input | (watcher.unsent.Empty() ? 0 : POLLOUT));
    if (events != 0) waits[count++] = {watcher.fd, events, 0};
    if (watcher.Draws() && !watcher.drawn.Empty()) waits[count++] = {watcher.terminal, POLLOUT, 0};
  }
  return count;
}

void WatcherHub::HandleWaits(const pollfd* waits, size_t count, LocalKeyParser& keys) { Serve(waits, count, &keys); }

void WatcherHub::HandleWaitsBesideShell(const pollfd* waits, size_t count) {
  Serve(waits, count, nullptr);
  Publish(shellPicture_.video, shellPicture_.cursorRow, shellPicture_.cursorColumn);
}

void WatcherHub::Serve(const pollfd* waits, size_t count, LocalKeyParser* keys) {
  for (size_t i = 0; i < count; ++i) {
    if (waits[i].revents == 0) continue;
    if (waits[i].fd == socket_.Descriptor()) {
      AcceptAll();
      continue;
    }
    for (AttachedWatcher& watcher : watchers_) {
      if (watcher.Draws() && watcher.terminal == waits[i].fd) {
        watcher.FlushTerminal();  // room, or a terminal gone (which the write finds)
        continue;
      }
      if (watcher.fd != waits[i].fd) continue;
      if ((waits[i].revents & POLLOUT) != 0) watcher.Flush();
      if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadFrom(watcher, keys);
    }
  }
  LetGoOfTheSilent();
}

void WatcherHub::Describe(const CallSummary& summary, TextView terminal) {
  describedAt_ = MonotonicMicros(kernel_);
  if (!call_) callStartedAt_ = callerTypedAt_ = describedAt_;
  call_ = summary;
  terminal_ = Text(terminal);
}

std::optional<int64_t> WatcherHub::Deadline() const {
  std::optional<int64_t> first;
  for (const AttachedWatcher& watcher : watchers_) {
    if (!watcher.greeted && (!first || watcher.acceptedAt + kHelloMicros < *first)) {
      first = watcher.acceptedAt + kHelloMicros;
    }
  }
  return first;
}

size_t WatcherHub::Count(bool greeted) const {
  return static_cast<size_t>(
      std::count_if(watchers_.begin(), watchers_.end(), [&](const AttachedWatcher& w) { return w.greeted == greeted; }));
}

void WatcherHub::LetGoOfTheSilent() {
  const int64_t now = MonotonicMicros(kernel_);
  for (AttachedWatcher& watcher : watchers_) {
    if (!watcher.greeted && now - watcher.acceptedAt >= kHelloMicros) watcher.gone = true;
  }
  LetGoOfTheGone();
}

// Newcomers are kept in the order they came, so the first silent one found
// is the oldest.
void WatcherHub::AcceptAll() {
  for (int connection = socket_.Accept(); connection >= 0; connection = socket_.Accept()) {
    LetGoOfTheSilent();
    if (Count(false) >= kMaxNewcomers) {
      std::find_if(watchers_.begin(), watchers_.end(), [](const AttachedWatcher& w) { return !w.greeted; })->gone = true;
      LetGoOfTheGone();
    }
    watchers_.emplace_back(kernel_, ++lastId_, connection);
    watchers_.back().acceptedAt = MonotonicMicros(kernel_);
  }
}

void WatcherHub::ReadFrom(AttachedWatcher& watcher, LocalKeyParser* keys) {
  if (!watcher.Receive()) return;
  while (const auto frame = watcher.NextFrame()) Take(watcher, *frame, keys);
}

// Without a parser (the shell runs) keys are dropped.
void WatcherHub::Take(AttachedWatcher& watcher, const attach::Frame& frame, LocalKeyParser* keys) {
  if (!watcher.greeted) {
    Greet(watcher, frame);
    return;
  }
  switch (frame.type) {
    case attach::Type::kKey:
      if (const auto key = attach::KeyOf(frame)) {
        if (keys != nullptr) keys->Push(key->value, key->alt, watcher.id);
      } else {
        watcher.gone = true;
      }
      return;
    case attach::Type::kWindowSize:
      watcher.TakeWindowSize(frame);
      return;
    case attach::Type::kShellInput:
      return;  // the shell has ended since the watcher typed this
    case attach::Type::kLeaving:
      watcher.DrainTerminalWithin(kLastOutputMicros);
      watcher.gone = true;
      return;
    default:
      watcher.gone = true;  // a second hello, or what only the door sends
  }
}

// The first frame must be a hello or a who request; our answer to a hello
// tells our version either way, and a watcher of another version is let go
// once it has read it, as is one that finds every place taken.
void WatcherHub::Greet(AttachedWatcher& watcher, const attach::Frame& frame) {
  const auto version = attach::HelloVersion(frame);
  if (version && frame.type == attach::Type::kWho) {
    AnswerWho(watcher);
    return;
  }
  if (!version || frame.type != attach::Type::kHello || Count(true) >= kMaxWatchers) {
    watcher.gone = true;
    return;
  }
  watcher.TakeTerminal(attach::HelloColours(frame));
  Text welcome;
  attach::AppendHello(attach::Type::kWelcome, welcome);
  watcher.Send(welcome);
  watcher.greeted = *version == attach::kProtocolVersion;
  if (!watcher.greeted) watcher.gone = true;
}

// The minutes as the status area shows them: left / 60 + 1 while any are left.
void WatcherHub::AnswerWho(AttachedWatcher& asker) {
  attach::CallListing listing;
  if (call_) {
    const int64_t now = MonotonicMicros(kernel_);
    const int64_t left = call_->secondsLeft - (now - describedAt_) / 1'000'000;
    listing = {call_->node, call_->caller, call_->place, static_cast<int32_t>(left > 0 ? left / 60 + 1 : 0),
               static_cast<int32_t>((now - callStartedAt_) / 60'000'000), static_cast<int>(Count(true)),
               static_cast<int32_t>(std::max<int64_t>(now - callerTypedAt_, 0) / 60'000'000), terminal_};
  }
  Text answer;
  attach::AppendListing(listing, answer);
  asker.Send(answer);
  asker.gone = true;
}

// The shell's watcher stays until the shell has ended: the relay holds on to it.
void WatcherHub::LetGoOfTheGone() {
  std::erase_if(watchers_, [this](AttachedWatcher& watcher) {
    const bool letGo = watcher.gone && !RunsTheShell(watcher);
    if (letGo) watcher.Close();
    return letGo;
  });
}

// What a watcher behind has not read yet ends with a whole frame; the next
// one follows it.
void WatcherHub::SendPicture(AttachedWatcher& watcher, const attach::ScreenModel& now) {
  Text update;
  attach::AppendScreenUpdate(watcher.sent, now, !watcher.pictured, update);
  watcher.sent = now;
  watcher.pictured = true;
  watcher.Send(update);
}

void WatcherHub::Publish(const VideoBuffer& video, int cursorRow, int cursorColumn) {
  if (watchers_.empty()) return;
  const attach::ScreenModel now = ModelOf(video, cursorRow, cursorColumn);
  for (AttachedWatcher& watcher : watchers_) {
    if (!watcher.greeted || RunsTheShell(watcher)) continue;
    if (watcher.Draws()) {
      watcher.Draw(video, cursorRow, cursorColumn);
      continue;
    }
    watcher.Flush();
    if (!watcher.unsent.Empty()) continue;  // behind: this frame is skipped
    const bool same = watcher.pictured && watcher.sent.video.bytes == now.video.bytes &&
                      watcher.sent.cursorRow == now.cursorRow && watcher.sent.cursorColumn == now.cursorColumn;
    if (!same) SendPicture(watcher, now);
  }
  LetGoOfTheGone();
}

AttachedWatcher* WatcherHub::Find(int id) {
  for (AttachedWatcher& watcher : watchers_) {
    if (watcher.id == id && watcher.greeted && !watcher.gone) return &watcher;
  }
  return nullptr;
}

std::unique_ptr<SysopEndpoint> WatcherHub::StartShell(int source, const VideoBuffer& video, int cursorRow,
                                                      int cursorColumn) {
  AttachedWatcher* watcher = Find(source);
  if (watcher == nullptr) return nullptr;
  Publish(video, cursorRow, cursorColumn);  // every watcher sees the banner
  if (watcher->Draws()) {  // the shell writes over the whole picture
    watcher->DrainTerminalWithin(kLastOutputMicros);
    watcher->Draw(video, cursorRow, cursorColumn);
    watcher->WriteToTerminal(kPlainColours);
    watcher->DrainTerminalWithin(kLastOutputMicros);
  } else {
    SendPicture(*watcher, ModelOf(video, cursorRow, cursorColumn));
  }
  Text start;
  attach::AppendFrame(attach::Type::kShellStart, "", start);
  watcher->unsent.Append(start);
  watcher->DrainWithin(kLastOutputMicros);
  shellSource_ = source;
  shellPicture_ = ModelOf(video, cursorRow, cursorColumn);
  return std::make_unique<WatcherShellEndpoint>(*watcher, *this);
}

bool WatcherHub::RunShell(int source, const VideoBuffer& video, int cursorRow, int cursorColumn,
                          const ShellRelayRunner& run) {
  if (source == kLocalConsole) return false;
  if (const auto sysop = StartShell(source, video, cursorRow, cursorColumn)) {
    run(*sysop);
    EndShell(source);
  }
  return true;
}

// What the other watchers typed at the banner meanwhile is dropped.
void WatcherHub::EndShell(int source) {
  shellSource_.reset();
  for (AttachedWatcher& watcher : watchers_) {
    if (watcher.id == source) continue;
    while (watcher.Receive()) {
      while (watcher.NextFrame()) {
      }
    }
  }
  if (AttachedWatcher* watcher = Find(source)) {
    Text end;
    attach::AppendFrame(attach::Type::kShellEnd, "", end);
    watcher->pictured = false;
    if (watcher->Draws()) watcher->renderer->Invalidate();  // the shell wrote over it
    watcher->Send(end);
  }
  LetGoOfTheGone();
}

// On every terminal the door draws on, the last picture is written whole
// (within a bounded time) before its console hears that the call ended,
// and the door lets go of the terminal, so the console can take it back.
void WatcherHub::DrawLastPicture(const VideoBuffer& video, int cursorRow, int cursorColumn) {
  std::vector<OutputQueue*> terminals;
  for (AttachedWatcher& watcher : watchers_) {
    if (!watcher.greeted || !watcher.Draws()) continue;
    watcher.DrainTerminalWithin(kLastOutputMicros);
    watcher.Draw(video, cursorRow, cursorColumn);
    terminals.push_back(&watcher.drawn);
  }
  DrainAllWithin(kernel_, terminals, kLastOutputMicros);
  for (AttachedWatcher& watcher : watchers_) {
    if (!watcher.Draws()) continue;
    ::close(watcher.terminal);
    watcher.terminal = -1;
  }
}

void WatcherHub::EndCall(TextView how, TextView, const VideoBuffer& video, int cursorRow, int cursorColumn) {
  if (!socket_.Open()) return;
  socket_.Close();
  DrawLastPicture(video, cursorRow, cursorColumn);
  std::vector<OutputQueue*> queues;
  const attach::ScreenModel last = ModelOf(video, cursorRow, cursorColumn);
  for (AttachedWatcher& watcher : watchers_) {
    if (!watcher.greeted) continue;
    if (!watcher.Draws()) SendPicture(watcher, last);
    Text ended;
    attach::AppendCallEnded(how, ended);
    watcher.unsent.Append(ended);
    queues.push_back(&watcher.unsent);
  }
  DrainAllWithin(kernel_, queues, kLastOutputMicros);
  for (AttachedWatcher& watcher : watchers_) watcher.Close();
  watchers_.clear();
}

}  // namespace vorn
