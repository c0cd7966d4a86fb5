/*
 * Keeps a map of call listings in step with the sockets in a folder. ScanFolder does the work: it
 * sets the folder watch, drops entries whose socket is gone and asks the remaining doors, while
 * the answers arrive later through the event loop in Take, which updates the map and calls
 * onChange_. Scans are set off by Start, by folder events and by the refresh timer. asking_ owns
 * each link while its request runs and also keeps a scan from asking the same socket twice at
 * once.
 */
#include "app/BoardCalls.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/WhoClient.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {
namespace {

namespace asio = boost::asio;

// IN_ONLYDIR is no event: it makes inotify_add_watch fail when the path is not a directory.
constexpr uint32_t kFolderChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_ONLYDIR;
// The kernel sends IN_IGNORED unasked when a watch is removed, so it is tested here but not
// requested above.
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;


// A call's id on the page: its socket's name in the folder.
std::string IdOf(const std::string& socket) { return socket.substr(socket.rfind('/') + 1); }

}  // namespace

BoardCalls::BoardCalls(asio::io_context& io, Kernel& kernel, std::string folder, std::function<void()> onChange,
                       std::function<bool()> watched)
    : io_(io), kernel_(kernel), folder_(std::move(folder)), onChange_(std::move(onChange)), watched_(std::move(watched)), refresh_(io) {}

BoardCalls::~BoardCalls() = default;

void BoardCalls::Start() { ScanFolder(); }

void BoardCalls::Refresh() {
  // One timer chain serves all pages; a second page must not start another.
  if (refreshing_) return;
  refreshing_ = true;
  ScanFolder();
  ArmRefresh();
}

void BoardCalls::ArmRefresh() {
  refresh_.expires_after(std::chrono::seconds(kListingRefreshSeconds));
  refresh_.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    // Asked when the timer fires, so the chain ends at the first tick after the last page closed,
    // and the next Refresh can start a new one.
    refreshing_ = watched_();
    if (!refreshing_) return;
    ScanFolder();
    ArmRefresh();
  });
}

// A folder made after the board started is watched from the first scan that finds it.
void BoardCalls::WatchFolder() {
  if (changes_) return;
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  // Fails while the folder does not exist. No descriptor object owns fd yet, so it is closed by
  // hand, and the next scan tries again.
  if (::inotify_add_watch(fd, folder_.c_str(), kFolderChanges) < 0) {
    ::close(fd);
    return;
  }
  changes_.emplace(io_, fd);
  AwaitFolderChange();
}

void BoardCalls::AwaitFolderChange() {
  changes_->async_wait(asio::posix::descriptor_base::wait_read, [this](const boost::system::error_code& error) {
    if (error) return;
    alignas(inotify_event) char buffer[4096];
    bool gone = false;
    // Reads until the non-blocking descriptor is empty. Events vary in length: a 16-byte header
    // with len 16 puts the next one 32 bytes on. Names are ignored because the scan lists the
    // folder afresh.
    for (ssize_t count; (count = ::read(changes_->native_handle(), buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        gone = gone || (event->mask & kFolderGone) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (gone) changes_.reset();
    ScanFolder();
    if (changes_) AwaitFolderChange();
  });
}

void BoardCalls::ScanFolder() {
  // The watch comes before the listing, so a socket made in between is either listed or reported
  // as a change.
  WatchFolder();
  // No folder yet: no door has listened there.
  const std::vector<std::string> sockets = SocketsIn(kernel_, folder_).value_or(std::vector<std::string>());
  bool changed = false;
  for (auto listed = calls_.begin(); listed != calls_.end();) {
    const bool there = std::find(sockets.begin(), sockets.end(), listed->first) != sockets.end();
    changed = changed || !there;
    listed = there ? std::next(listed) : calls_.erase(listed);
  }
  const auto gone = [&](const std::string& socket) {
    return std::find(sockets.begin(), sockets.end(), socket) == sockets.end();
  };
  // A socket that later appears under the same path starts anew: it is asked without delay and may
  // be reported again.
  std::erase_if(told_, gone);
  std::erase_if(retryAt_, [&](const auto& entry) { return gone(entry.first); });
  const auto now = std::chrono::steady_clock::now();
  for (const std::string& socket : sockets) {
    const auto retry = retryAt_.find(socket);
    if (!asking_.contains(socket) && (retry == retryAt_.end() || retry->second <= now)) Ask(socket);
  }
  if (changed) onChange_();
}

void BoardCalls::Ask(const std::string& socket) {
  DoorRefusal refusal;
  auto client = DoorClient::Connect(kernel_, socket, refusal);
  // A stale socket is dropped without a message or a retry delay.
  if (!client || !client->AskWho()) {
    Forget(socket);
    if (!client && !refusal.stale) Unanswered(socket, refusal.why);
    return;
  }
  auto link = std::make_shared<BoardDoorLink>(io_, std::move(*client),
                                              [this, socket](const auto& events) { Take(socket, events); });
  // Stored before Start, because the link's handlers hold it only weakly and it would otherwise
  // end with this function.
  asking_[socket] = link;
  link->Start();
}

void BoardCalls::Take(const std::string& socket, const std::vector<attach::ClientEvent>& events) {
  for (const attach::ClientEvent& event : events) {
    if (event.kind == attach::ClientEvent::Kind::kListing) {
      told_.erase(socket);
      retryAt_.erase(socket);
      const auto listed = calls_.find(socket);
      // An unchanged answer, the usual case on a refresh, does not disturb the pages.
      if (listed != calls_.end() && listed->second == event.listing) continue;
      calls_.insert_or_assign(socket, event.listing);
      onChange_();
    } else if (event.kind == attach::ClientEvent::Kind::kFailed) {
      Forget(socket);
      Unanswered(socket, event.why);
    }
  }
  if (asking_.contains(socket) && asking_[socket]->Session().Over()) asking_.erase(socket);
}

void BoardCalls::Forget(const std::string& socket) {
  if (calls_.erase(socket) > 0) onChange_();
}

void BoardCalls::Unanswered(const std::string& socket, const std::string& why) {
  // Set on every failure, even one not printed: after a failure at second 0, scans at 2, 4, 6 and
  // 8 pass the socket over.
  retryAt_[socket] = std::chrono::steady_clock::now() + std::chrono::seconds(kUnansweredRetrySeconds);
  if (!told_.insert(socket).second) return;
  const Text line = "vornsign: skipped " + ShownWhole(socket + ": " + why) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::vector<ListedCall> BoardCalls::Listed() const {
  std::vector<ListedCall> calls;
  for (const auto& [socket, listing] : calls_) calls.push_back({IdOf(socket), listing});
  std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return ComesBefore(a.listing, b.listing); });
  return calls;
}

// The id is matched against listed calls and never joined to the folder's path, so an unknown id
// yields nothing.
std::optional<std::string> BoardCalls::SocketOf(const std::string& id) const {
  for (const auto& [socket, listing] : calls_) {
    if (IdOf(socket) == id) return socket;
  }
  return std::nullopt;
}

}  // namespace vorn
