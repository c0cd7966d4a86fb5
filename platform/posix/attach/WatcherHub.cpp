#include "platform/posix/attach/WatcherHub.h"

#include <algorithm>
#include <span>

#include "platform/posix/TickClock.h"
#include "platform/posix/attach/WatcherShellEndpoint.h"

namespace vorn {

std::optional<std::string> WatcherHub::Listen(const std::string& path) {
  std::string refusal;
  if (socket_.Open(path, refusal)) return std::nullopt;
  return "no sysop's console socket (" + refusal + "); the call goes on headless";
}

// Newcomers are served in every wait, one without keys too (a pause of the
// door's): a who request is answered within its client's deadline.
void WatcherHub::AddWaits(std::vector<pollfd>& waits, bool keys) const {
  if (!socket_.Open()) return;
  waits.push_back({socket_.Descriptor(), POLLIN, 0});
  newcomers_.AddWaits(waits, true);
  for (const auto& watcher : watchers_) {
    if (!RunsTheShell(*watcher)) watcher->AddWaits(waits, keys);
  }
}

void WatcherHub::HandleWaitsBesideShell(const pollfd* waits, size_t count) {
  Serve(waits, count, nullptr);
  Show(shell_->picture);
}

// Without a parser (the shell runs) the watchers' keys are dropped.
void WatcherHub::Serve(const pollfd* waits, size_t count, LocalKeyParser* keys) {
  for (const pollfd& wait : std::span(waits, count)) {
    if (wait.revents == 0) continue;
    if (wait.fd == socket_.Descriptor()) {
      AcceptAll();
    } else if (!WakeWatcher(wait, keys)) {
      if (Newcomer* newcomer = newcomers_.On(wait.fd)) WakeNewcomer(*newcomer, wait, keys);
    }
  }
  LetGoOfTheSilent();
}

void WatcherHub::AcceptAll() {
  for (int connection = socket_.Accept(); connection >= 0; connection = socket_.Accept()) {
    LetGoOfTheSilent();
    newcomers_.Add(kernel_, ++lastId_, connection, MonotonicMicros(kernel_));
  }
}

bool WatcherHub::WakeWatcher(const pollfd& wait, LocalKeyParser* keys) {
  return std::any_of(watchers_.begin(), watchers_.end(), [&](const auto& watcher) { return watcher->Wake(wait, keys); });
}

void WatcherHub::WakeNewcomer(Newcomer& newcomer, const pollfd& wait, LocalKeyParser* keys) {
  WatcherLink& link = *newcomer.link;
  if ((wait.revents & POLLOUT) != 0) link.Flush();
  if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) == 0 || !link.Receive()) return;
  if (const auto frame = link.NextFrame()) Greet(newcomer, *frame, keys);
}

// The first frame must be a hello or a who request; our answer to a hello
// tells our version either way, and a console of another version is let go
// once it has read it, as is one that finds every place taken. What came
// with the hello is taken at once.
void WatcherHub::Greet(Newcomer& newcomer, const attach::Frame& frame, LocalKeyParser* keys) {
  WatcherLink& link = *newcomer.link;
  const auto version = attach::HelloVersion(frame);
  if (version && frame.type == attach::Type::kWho) {
    link.Send(who_.Answer(static_cast<int>(watchers_.size())));
    link.LeaveOnceSent();
    return;
  }
  if (!version || frame.type != attach::Type::kHello || watchers_.size() >= kMaxWatchers) {
    link.MarkGone();
    return;
  }
  Text welcome;
  attach::AppendHello(attach::Type::kWelcome, welcome);
  link.Send(welcome);
  if (*version != attach::kProtocolVersion) {
    link.LeaveOnceSent();
    return;
  }
  link.StartWatching();
  const int id = newcomer.id;
  watchers_.push_back(WatcherFor(id, newcomers_.Take(newcomer), attach::HelloColours(frame)));
  watchers_.back()->TakeFrames(keys);
}

void WatcherHub::Publish(const VideoBuffer& video, int cursorRow, int cursorColumn) {
  if (!watchers_.empty()) Show({video, cursorRow, cursorColumn});
}

// A watcher behind skips this picture; the others are shown it all the same.
void WatcherHub::Show(const attach::ScreenModel& now) {
  for (const auto& watcher : watchers_) {
    if (!RunsTheShell(*watcher)) watcher->Show(now);
  }
  LetGoOfTheGone();
}

AttachedWatcher* WatcherHub::Find(int id) {
  for (const auto& watcher : watchers_) {
    if (watcher->Id() == id && !watcher->Gone()) return watcher.get();
  }
  return nullptr;
}

// Every watcher sees the banner; the shell's watcher then has the picture
// the shell starts on, whole.
bool WatcherHub::RunShell(int source, const VideoBuffer& video, int cursorRow, int cursorColumn,
                          const ShellRelayRunner& run) {
  if (source == kLocalConsole) return false;
  if (Find(source) == nullptr) return true;
  const attach::ScreenModel now{video, cursorRow, cursorColumn};
  Show(now);
  AttachedWatcher* watcher = Find(source);  // looked for again: the banner may have found it gone
  if (watcher == nullptr) return true;
  WatcherShellEndpoint sysop(*watcher, *this);
  sysop.Start(now);
  shell_ = RunningShell{source, now};
  run(sysop);
  EndShell(sysop);
  return true;
}

// What the other watchers typed at the banner meanwhile is dropped.
void WatcherHub::EndShell(WatcherShellEndpoint& sysop) {
  shell_.reset();
  for (const auto& watcher : watchers_) {
    if (&*watcher != &sysop.Watcher()) watcher->Link().DropInput();
  }
  sysop.Finish();
  LetGoOfTheGone();
}

void WatcherHub::LetGoOfTheSilent() {
  newcomers_.LetGoOfTheSilent(MonotonicMicros(kernel_));
  LetGoOfTheGone();
}

// The shell's watcher stays until the shell has ended: the relay holds on to it.
void WatcherHub::LetGoOfTheGone() {
  std::erase_if(watchers_, [this](const auto& watcher) { return watcher->Gone() && !RunsTheShell(*watcher); });
}

// On every terminal the door draws on, the last picture is written whole
// (within a bounded time) before its console hears that the call ended.
void WatcherHub::EndCall(TextView how, TextView, const VideoBuffer& video, int cursorRow, int cursorColumn) {
  if (!socket_.Open()) return;
  socket_.Close();
  const attach::ScreenModel last{video, cursorRow, cursorColumn};
  std::vector<OutputQueue*> terminals;
  for (const auto& watcher : watchers_) {
    if (OutputQueue* drawn = watcher->DrawLastPicture(last)) terminals.push_back(drawn);
  }
  DrainAllWithin(kernel_, terminals, kLastOutputMicros);
  Text ended;
  attach::AppendCallEnded(how, ended);
  std::vector<OutputQueue*> connections;
  for (const auto& watcher : watchers_) {
    watcher->SendLastPicture(last);
    watcher->Link().Unsent().Append(ended);
    connections.push_back(&watcher->Link().Unsent());
  }
  DrainAllWithin(kernel_, connections, kLastOutputMicros);
  watchers_.clear();
  newcomers_ = Newcomers();
}

}  // namespace vorn
