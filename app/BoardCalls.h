// `vornsign --board`: the calls of a folder of node sockets, kept up. The
// folder is watched (inotify), so a call that comes or goes is seen at once
// and nothing wakes while nothing changes; while a page is open each door
// is asked again every kListingRefreshSeconds for its minutes and place,
// with a who request as `vornsign --who` sends, which takes no watcher's
// place. A socket whose door is gone is left out; one that fails the
// client's checks or whose door does not answer is left out with one line
// on standard error, said again only once it answered in between, and is
// asked again only kUnansweredRetrySeconds later: a stopped door's full
// listen queue would hold each connect up for a second.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/BoardDoorLink.h"
#include "app/BoardMessages.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

inline constexpr int kListingRefreshSeconds = 2;
inline constexpr int kUnansweredRetrySeconds = 10;

class BoardCalls {
 public:
  // `onChange` when the list changes; `watched` tells whether a page is still open.
  BoardCalls(boost::asio::io_context& io, Kernel& kernel, std::string folder, std::function<void()> onChange,
             std::function<bool()> watched);
  ~BoardCalls();
  BoardCalls(const BoardCalls&) = delete;
  BoardCalls& operator=(const BoardCalls&) = delete;

  void Start();
  // A page has opened: the listings are asked for now and again and again
  // until no page is open.
  void Refresh();
  // The calls that answered, by node.
  std::vector<ListedCall> Listed() const;
  // The socket of the listed call `id`; none when no such call is listed.
  std::optional<std::string> SocketOf(const std::string& id) const;
  const std::string& Folder() const { return folder_; }

 private:
  void WatchFolder();
  void Forget(const std::string& socket);
  void AwaitFolderChange();
  void ScanFolder();
  void Ask(const std::string& socket);
  void Take(const std::string& socket, const std::vector<attach::ClientEvent>& events);
  void Unanswered(const std::string& socket, const std::string& why);
  void ArmRefresh();

  boost::asio::io_context& io_;
  Kernel& kernel_;
  std::string folder_;
  std::function<void()> onChange_;
  std::function<bool()> watched_;
  std::optional<boost::asio::posix::stream_descriptor> changes_;  // inotify on the folder
  boost::asio::steady_timer refresh_;
  bool refreshing_ = false;
  std::map<std::string, attach::CallListing> calls_;                          // by socket path
  std::map<std::string, std::shared_ptr<BoardDoorLink>> asking_;  // who requests under way
  std::set<std::string> told_;                                    // sockets the sysop was told of
  std::map<std::string, std::chrono::steady_clock::time_point> retryAt_;  // of those, when to ask again
};

}  // namespace vorn
